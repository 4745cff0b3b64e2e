/*
 * Turns the drive's figures and the engine's prune plan into the texts, shares and button states
 * that the views draw. Nothing is kept between calls: the callers pass in everything, and the same
 * input gives the same result. The plan is loose JSON, so removeCount, freed and token each check
 * the type of their value and fall back to 0 or nothing. pruneSheet builds on those readers and
 * narrows its result last for a prune cut short.
 */
#include "retention_rules.h"

#include "format.h"

#include <QJsonArray>
#include <algorithm>
#include <limits>

namespace RetentionRules {

namespace {

// Worked in 128 bits: the byte counts are any non-negative 64-bit values.
qint64 clampedDifference(__int128 value) {
  // Figures that contradict each other give a negative value: total 100 with free 150 is −50,
  // shown as 0.
  if (value < 0) return 0;
  if (value > std::numeric_limits<qint64>::max()) return std::numeric_limits<qint64>::max();
  return qint64(value);
}

}  // namespace

qint64 other(const PointsInfo& info) {
  // Widening the first operand makes the whole chain 128-bit. Without it, subtracting several
  // large counts could overflow before the clamp sees the result. For 1000 − 400 − 300 − 150 it
  // gives 150.
  return clampedDifference(__int128(info.total) - info.free - info.latestStored -
                           info.olderStored());
}

qint64 used(const PointsInfo& info) {
  return clampedDifference(__int128(info.total) - info.free);
}

int olderCount(const PointsInfo& info) {
  return int(std::count_if(info.points.begin(), info.points.end(),
                           [](const PointRow& p) { return !p.current; }));
}

SpaceCard spaceCard(const std::optional<PointsInfo>& info, bool hasConnectedDrive) {
  SpaceCard card;
  // A total below 1 is treated like a missing answer, which also keeps the divisions below from
  // dividing by zero.
  if (!info || info->total < 1) {
    card.placeholder =
        hasConnectedDrive
            ? QStringLiteral("Reading the drive…")
            : QStringLiteral("Connect a destination drive to see how much space your backups use.");
    return card;
  }
  const double total = double(info->total);
  const qint64 rest = other(*info);
  card.header = QStringLiteral("Space on ") + info->drive;
  card.usage =
      Format::bytes(used(*info)) + QStringLiteral(" used of ") + Format::bytes(info->total);
  // The shares are fractions of the total, so 300 of 1000 is 0.3. Free space gets no share, only a
  // legend entry.
  card.newest = double(info->latestStored) / total;
  card.older = double(info->olderStored()) / total;
  card.otherShare = double(rest) / total;
  card.legend << LegendEntry{QStringLiteral("accent"), 1,
                             QStringLiteral("Newest point ") + Format::bytes(info->latestStored)}
              << LegendEntry{QStringLiteral("accent"), 0.45,
                             QStringLiteral("Older points ") + Format::bytes(info->olderStored()) +
                                 QStringLiteral(" (") + QString::number(olderCount(*info)) +
                                 QLatin1Char(')')};
  // Left out at 0 bytes, so the legend has three or four entries, with "Free" last in both cases.
  if (rest >= 1)
    card.legend << LegendEntry{QStringLiteral("muted"), 0.35,
                               QStringLiteral("Other files ") + Format::bytes(rest)};
  card.legend << LegendEntry{QStringLiteral("line"), 1,
                             QStringLiteral("Free ") + Format::bytes(info->free)};
  card.warnings = info->warnings;
  return card;
}

bool freeUpEnabled(bool hasPoints, bool isRunning) {
  return hasPoints && !isRunning;
}

int pointCount(const std::optional<PointsInfo>& info) {
  return info ? int(info->points.size()) : 0;
}

int initialKeep(int pointCount) {
  // Proposes dropping one point: 5 gives 4, while 1 and 0 both give 1.
  return std::max(1, pointCount - 1);
}

int keepMaximum(int pointCount) {
  return std::max(1, pointCount);
}

int removeCount(const std::optional<QJsonObject>& plan) {
  if (!plan) return 0;
  const QJsonValue remove = plan->value(QStringLiteral("remove"));
  if (!remove.isArray()) return 0;
  const QJsonArray ids = remove.toArray();
  // One entry that is not a text voids the whole list, so ["a", 2] counts as 0 and pruneSheet
  // offers no removal.
  for (const QJsonValue& id : ids)
    if (!id.isString()) return 0;
  return int(ids.size());
}

qint64 freed(const std::optional<QJsonObject>& plan) {
  if (!plan) return 0;
  const QJsonValue value = plan->value(QStringLiteral("freed"));
  if (!value.isDouble()) return 0;
  const double bytes = value.toDouble();
  // Written as a negation so that NaN, for which every comparison is false, also gives 0.
  if (!(bytes >= 0)) return 0;
  // The limit lies just under 2^63, about 9.223e18, so the cast below stays within qint64.
  if (bytes >= 9.2e18) return std::numeric_limits<qint64>::max();
  return qint64(bytes);
}

std::optional<QString> token(const std::optional<QJsonObject>& plan) {
  if (!plan) return std::nullopt;
  const QJsonValue value = plan->value(QStringLiteral("token"));
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

PruneSheetState pruneSheet(const PruneInputs& in) {
  PruneSheetState s;
  const int count = pointCount(in.points);
  const int removing = removeCount(in.plan);
  s.title = QStringLiteral("Free up space on ") +
            (in.points ? in.points->drive : QStringLiteral("the drive"));
  s.intro = QStringLiteral("You have ") + Format::counted(count, QStringLiteral("recovery point")) +
            QStringLiteral(". The latest is always kept.");
  s.keepLabel =
      QStringLiteral("Keep the newest ") + Format::counted(in.keep, QStringLiteral("point"));
  s.keepMaximum = keepMaximum(count);
  s.keepEnabled = !in.working && !in.done;
  if (in.plan) {
    // A "remove" that removeCount can't read counts as 0 too, and so takes the branch for nothing
    // to remove.
    if (removing > 0) {
      s.planText = QStringLiteral("This would remove ") +
                   Format::counted(removing, QStringLiteral("older point")) +
                   QStringLiteral(" and free about ") + Format::bytes(freed(in.plan)) +
                   QStringLiteral(". Points still used by newer ones are kept automatically.");
    } else {
      const QJsonValue note = in.plan->value(QStringLiteral("note"));
      s.planText = QStringLiteral("Nothing would be removed. ") +
                   (note.isString() ? note.toString() : QString());
      s.planMuted = true;
    }
  }
  // The count comes from the plan, so the caller must keep the plan in the inputs once the prune
  // is done; without it the text would say 0 points.
  if (in.done)
    s.doneText = QStringLiteral("Removed ") + Format::counted(removing, QStringLiteral("point")) +
                 QLatin1Char('.');
  s.firstTitle = in.done ? QStringLiteral("Done") : QStringLiteral("Cancel");
  s.firstEnabled = !in.working;
  if (!in.done) {
    // A plan that removes nothing keeps the button on planning, so another `keep` can be tried.
    const bool remove = in.plan && removing != 0;
    s.action = remove ? PruneSheetState::Action::remove : PruneSheetState::Action::plan;
    s.actionTitle = remove ? QStringLiteral("Remove ") +
                                 Format::counted(removing, QStringLiteral("Point")) +
                                 QStringLiteral("…")
                           : QStringLiteral("Show What Would Be Removed");
    s.actionEnabled = !in.working;
  }
  // Cut short by an unplug: nothing to remove or plan until the drive is
  // back, and what it holds is not known until then.
  if (in.cutShort && !in.done) {
    // Must follow the assignments above: it only narrows them, so a button disabled by `working`
    // stays disabled with the drive connected.
    s.actionEnabled = s.actionEnabled && in.driveConnected;
    s.keepEnabled = s.keepEnabled && in.driveConnected;
    // Goes false as soon as a request is running or a plan is present, so the sheet is not told to
    // ask twice.
    s.planAgain = in.driveConnected && !in.working && !in.plan;
    if (!in.driveConnected)
      s.intro = QStringLiteral("Connect the drive again to see its recovery points.");
  }
  // Filled in on every call, even with nothing to remove; `action` tells whether a removal can be
  // confirmed at all.
  s.confirmTitle = QStringLiteral("Remove ") +
                   Format::counted(removing, QStringLiteral("recovery point")) + QLatin1Char('?');
  s.confirmMessage = QStringLiteral("This can't be undone. Your newest ") +
                     Format::counted(in.keep, QStringLiteral("point")) +
                     (in.keep == 1 ? QStringLiteral(" stays") : QStringLiteral(" stay")) +
                     QStringLiteral(" on the drive.");
  return s;
}

}  // namespace RetentionRules
