/*
 * Turns a running backup's or restore test's record and log events into what the progress view
 * shows: a state for each item, a line about the current step and one overall fraction from 0 to
 * 1. `runProgress` first settles the kind of run, because that decides what a verified component
 * means and how the fraction is scaled. It then maps the components to items, asks `friendlyStep`
 * for the newest event worth showing, and combines the finished items with that step's own
 * fraction. Nothing is kept between calls, so the result depends on the arguments alone.
 */
#include "run_progress.h"

#include <QRegularExpression>
#include <cmath>

namespace {

using Kind = RunProgress::Kind;
using ItemState = RunProgress::ItemState;
using ComponentState = RunStatus::ComponentState;

bool isDone(ItemState state) {
  return state == ItemState::unchanged || state == ItemState::copied ||
         state == ItemState::verified;
}

// A repository name without its ".git".
QString lessGit(QString name) {
  if (name.endsWith(QLatin1String(".git"))) name.chop(4);
  return name;
}

// The fraction of a copy's progress detail ("…: a / b MB processed; …"):
// a / b when both numbers read and b is above 0. Not clamped.
std::optional<double> detailFraction(const QString& detail) {
  static const QRegularExpression pattern(QStringLiteral("([0-9.]+) / ([0-9.]+) MB"));
  const QRegularExpressionMatch match = pattern.match(detail);
  if (!match.hasMatch()) return std::nullopt;
  QList<double> numbers;
  for (const QString& piece : match.captured(0).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    bool ok = false;
    const double value = piece.toDouble(&ok);
    if (ok) numbers.append(value);
  }
  // A total of 0 gives no fraction instead of a division by zero.
  if (numbers.size() != 2 || !(numbers[1] > 0)) return std::nullopt;
  return numbers[0] / numbers[1];
}

// Stages passed over when looking for the current step, so that the event before them stays on
// show.
bool skipped(const QString& stage) {
  return stage.startsWith(QLatin1String("Reading repository")) ||
         stage.startsWith(QLatin1String("Configuring")) ||
         stage == QLatin1String("Metadata notice") || stage.startsWith(QLatin1String("Flushing")) ||
         stage.startsWith(QLatin1String("Extracting"));
}

// The text after `prefix` when `text` begins with it.
std::optional<QString> after(const QString& text, QLatin1String prefix) {
  // An exact match gives an empty string, which is still a match; only a missing prefix gives
  // nothing.
  if (!text.startsWith(prefix)) return std::nullopt;
  return text.mid(prefix.size());
}

// The application's text for an engine stage that is not a component's own.
FriendlyStep stageText(const QString& stage, const QString& detail, Kind kind,
                       const std::optional<double>& candidate) {
  if (stage.startsWith(QLatin1String("Checking approved drive")))
    return {QStringLiteral("Checking the drive"), {}};
  const QLatin1String reading("Reading "), origin(" origin");
  if (stage.startsWith(reading) && stage.endsWith(origin)) {
    // The two parts can share one space: "Reading origin" gives 14 - 8 - 7 = -1. The check below
    // is needed because `mid` with a negative length returns the whole rest of the string.
    const qsizetype length = stage.size() - reading.size() - origin.size();
    return {QStringLiteral("Updating ") +
                lessGit(length > 0 ? stage.mid(reading.size(), length) : QString()),
            {}};
  }
  if (const auto name = after(stage, QLatin1String("Staging ")))
    return {QStringLiteral("Updating ") + lessGit(*name), {}};
  if (const auto name = after(stage, QLatin1String("Updating ")))
    return {QStringLiteral("Updating ") + lessGit(*name), {}};
  if (const auto rest = after(stage, QLatin1String("Compressing "))) {
    const qsizetype on = rest->indexOf(QLatin1String(" on "));
    return {QStringLiteral("Packing ") + (on < 0 ? *rest : rest->left(on)), {}};
  }
  // Must come before the plain "Verifying " test further down, which would also match and turn
  // this stage into "Checking restored … on the drive".
  if (const auto name = after(stage, QLatin1String("Verifying restored ")))
    return {QStringLiteral("Checking ") + lessGit(*name), {}};
  if (const auto name = after(stage, QLatin1String("Restoring "))) {
    // The same engine stage means different things: a restore test is restoring a recovery point,
    // while a backup is trying out the copy it just made.
    if (kind == Kind::test)
      return {QStringLiteral("Restoring ") + lessGit(*name) + QStringLiteral(" to a test folder"),
              candidate};
    return {QStringLiteral("Testing the new copy of ") + lessGit(*name), candidate};
  }
  if (const auto name = after(stage, QLatin1String("Verifying "))) {
    return {QStringLiteral("Checking ") + lessGit(*name) + QStringLiteral(" on the drive"), {}};
  }
  // Not const, because `remove` edits the text in place.
  if (auto rest = after(stage, QLatin1String("Writing verified "))) {
    return {QStringLiteral("Writing ") + rest->remove(QLatin1String(" to USB")) +
                QStringLiteral(" to the drive"),
            candidate};
  }
  if (stage == QLatin1String("USB copy verified"))
    return {QStringLiteral("Checked ") + detail + QStringLiteral(" on the drive"), {}};
  if (stage.startsWith(QLatin1String("Publishing")))
    return {QStringLiteral("Saving the new recovery point"), {}};
  // An unknown stage is shown in the engine's own words, so a new one still appears.
  return {stage, candidate};
}

}  // namespace

// The switch has no default, so a compiler can warn when a new state lacks a label.
QString RunProgressItem::label() const {
  switch (state) {
    case ItemState::waiting:
      return QStringLiteral("Waiting");
    case ItemState::working:
      return QStringLiteral("Working on it");
    case ItemState::unchanged:
      return QStringLiteral("Unchanged");
    case ItemState::copied:
      return QStringLiteral("Copied and checked");
    case ItemState::verified:
      return QStringLiteral("Restore checked");
  }
  return {};
}

int RunProgress::done() const {
  int count = 0;
  for (const Item& item : items)
    if (isDone(item.state)) ++count;
  return count;
}

QVariant RunProgress::stepFractionValue() const {
  return stepFraction ? QVariant(*stepFraction) : QVariant();
}

FriendlyStep friendlyStep(const QStringList& names, Kind kind, bool saving,
                          const QList<LogEvent>& events) {
  // Walks from the end of the list, so `events` must run from oldest to newest.
  for (auto event = events.crbegin(); event != events.crend(); ++event) {
    if (skipped(event->stage)) continue;
    const std::optional<double> candidate = detailFraction(event->detail);
    if (names.contains(event->stage)) {
      // A component's own state word as its step's detail says nothing new.
      const QString& detail = event->detail;
      const RunStatus::ComponentState said = RunStatus::componentStateOf(detail);
      if (detail.isEmpty() || said == RunStatus::ComponentState::unchanged ||
          said == RunStatus::ComponentState::staged ||
          detail == QLatin1String("Restoration verified"))
        continue;
      // Stage "app" with detail "Copying files" becomes "app: copying files".
      return {event->stage + QStringLiteral(": ") + detail.left(1).toLower() + detail.mid(1),
              candidate};
    }
    return stageText(event->stage, event->detail, kind, candidate);
  }
  return {saving ? QStringLiteral("Saving the new recovery point") : QStringLiteral("Starting…"),
          {}};
}

Kind runKind(const std::optional<RunKind>& launched, const QStringList& names,
             const QList<LogEvent>& events) {
  // A known launch wins. Otherwise a stage that is exactly "Verifying " and a component's name
  // marks a restore test; until one appears, the run counts as a backup.
  if (launched) return *launched;
  for (const LogEvent& event : events)
    for (const QString& name : names)
      if (event.stage == QStringLiteral("Verifying ") + name) return Kind::test;
  return Kind::backup;
}

std::optional<RunProgress> runProgress(const std::optional<RunStatus>& run,
                                       const QStringList& names, const QList<LogEvent>& events,
                                       const std::optional<RunKind>& launched) {
  if (!run || run->state != RunStatus::State::running) return std::nullopt;

  const Kind kind = runKind(launched, names, events);
  // In a backup a verified component is still a copied one to the user; only a restore test shows
  // "Restore checked".
  const ItemState verified = kind == Kind::test ? ItemState::verified : ItemState::copied;

  RunProgress progress;
  progress.kind = kind;
  bool anyWaiting = false;
  for (const QString& name : names) {
    ItemState state = ItemState::waiting;
    // A component the record doesn't list yet reads as `other`, and so as waiting.
    switch (run->components.value(name, ComponentState::other)) {
      case ComponentState::unchanged:
        state = ItemState::unchanged;
        break;
      case ComponentState::staged:
        state = ItemState::copied;
        break;
      case ComponentState::verified:
        state = verified;
        break;
      case ComponentState::other:
        break;
    }
    anyWaiting = anyWaiting || state == ItemState::waiting;
    progress.items.append({name, state});
  }
  bool working = false;
  // Only the first waiting item, in the order of `names`, is shown as being worked on.
  // `anyWaiting` was settled before this change, so the item still holds back `saving`.
  for (RunProgress::Item& item : progress.items) {
    if (item.state == ItemState::waiting) {
      item.state = ItemState::working;
      working = true;
      break;
    }
  }
  progress.saving = kind == Kind::backup && !progress.items.isEmpty() && !anyWaiting;

  const FriendlyStep step = friendlyStep(names, kind, progress.saving, events);
  progress.step = step.text;
  // Without an item in work the step's fraction has nothing to add to, so only its text is kept.
  if (working) progress.stepFraction = step.fraction;

  // At least 1, so that an empty list of names doesn't divide by zero.
  const double n = std::max<double>(names.size(), 1);
  const double d = progress.done();
  const double w = progress.stepFraction.value_or(0);
  double fraction = 0;
  if (kind == Kind::test) {
    fraction = (d + w) / n;
  } else if (!progress.saving) {
    // Copying fills the first 90 percent: with 4 names, 1 done and the next half way, 1.5 * 0.9 /
    // 4 = 0.3375. A restore test uses the whole bar, so the same state gives 0.375.
    fraction = (d + w) * 0.9 / n;
  } else {
    // The last tenth follows the written components as they are verified; unchanged ones don't
    // count. With 2 written and 1 verified the result is 0.9 + 0.1 * 1 / 2 = 0.95, and with none
    // written it is 1.
    int written = 0, verifiedOnDrive = 0;
    for (const QString& name : names) {
      const ComponentState state = run->components.value(name, ComponentState::other);
      if (state == ComponentState::unchanged) continue;
      ++written;
      if (state == ComponentState::verified) ++verifiedOnDrive;
    }
    fraction = written == 0 ? 1.0 : 0.9 + 0.1 * verifiedOnDrive / written;
  }
  // Written this way round so that NaN also becomes 0. The upper limit matters because a step's
  // detail can report more than its total: "60 / 50 MB" gives 1.2.
  if (!(fraction >= 0)) fraction = 0;
  if (fraction > 1) fraction = 1;
  progress.fraction = fraction;
  return progress;
}
