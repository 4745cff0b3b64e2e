/*
 * Turns plain inputs, such as the overall state, drive names and run flags, into the buttons,
 * rows, texts, symbols and palette names to draw. Nothing is kept between calls and the clock time
 * comes in as an argument, so the functions can be called in any order. The banner works out its
 * own reason for a blocked start through oneDriveReason, while panelRows is handed that reason as
 * startBlocked. In both, an empty reason means that nothing about the drives blocks a start.
 */
#include "view_rules.h"

#include "format.h"
#include "scene_rules.h"

namespace ViewRules {

QList<BannerButton> bannerButtons(const OverviewState& state, const BannerInputs& in) {
  using Kind = OverviewState::Kind;
  // The engine refuses to start while it cannot tell which drive to use.
  const QString blocked = oneDriveReason(in.connectedDrives);
  // Being busy turns the start buttons off without a reason; only `blocked` puts a text on them.
  const bool free = !in.busy && blocked.isEmpty();
  const BannerButton backUp{QStringLiteral("Back Up Now"), QStringLiteral("primary"),
                            UserAction::BackUp, free, blocked};
  if (state.kind == Kind::working) {
    if (in.ejecting) return {};
    // Until it is known whether the run can be cancelled, the button shows but stays off.
    return {{QStringLiteral("Cancel Safely"), QStringLiteral("normal"), UserAction::Cancel,
             in.runCanCancel.value_or(false)}};
  }
  if (state.kind == Kind::problem)
    return {
        {QStringLiteral("Show Activity"), QStringLiteral("normal"), UserAction::ShowActivity, true},
        backUp};
  // The title's wording picks the button here: "No restore test yet" leads to Test Restore Now,
  // while an attention title without "restore test" falls through to the usual pair. Rewording
  // such a title changes the buttons.
  if (state.kind == Kind::attention && state.title.contains(QLatin1String("restore test")))
    return {{QStringLiteral("Test Restore Now"), QStringLiteral("primary"), UserAction::Test,
             in.hasConnectedDrive && free, blocked}};
  // Without a backup to test, the test button gives no reason, since ejecting a drive would not
  // enable it.
  return {backUp,
          {QStringLiteral("Test Restore"), QStringLiteral("normal"), UserAction::Test,
           in.hasLastBackup && free, in.hasLastBackup ? blocked : QString()}};
}

QString oneDriveReason(const QStringList& names) {
  // The last name is joined with "and", the others with commas: three drives read "A, B and C are
  // connected…".
  if (names.size() < 2) return {};
  const QString listed = names.mid(0, names.size() - 1).join(QStringLiteral(", ")) +
                         QStringLiteral(" and ") + names.last();
  return listed + QStringLiteral(
                      " are connected. Backups and restore tests use one drive at a time: eject "
                      "one to start.");
}

BannerLook bannerLook(OverviewState::Kind kind) {
  using Kind = OverviewState::Kind;
  // `safe` leaves the switch and shares the final return with any value not listed.
  switch (kind) {
    case Kind::working:
      return {"card", "text", true, "arrow.triangle.2.circlepath", "accent"};
    case Kind::problem:
    case Kind::attention:
      return {"warn", "onWarn", false, "exclamationmark.shield", "onWarn"};
    case Kind::empty:
      return {"card", "text", true, "shield", "accent"};
    case Kind::safe:
      break;
  }
  return {"safe", "onSafe", false, "checkmark.shield", "onSafe"};
}

// The first condition that holds decides the line, so the order matters: two connected drives are
// reported before automatic backups are mentioned, as no backup could start with both.
QString idleText(bool automaticBackups, bool starting, const IdleDrives& drives) {
  if (starting) return QStringLiteral("Starting\u2026");
  // A set but empty name means an ejection is under way whose drive has no name to show.
  if (drives.ejecting)
    return QStringLiteral("Ejecting ") +
           (drives.ejecting->isEmpty() ? QStringLiteral("your drive") : *drives.ejecting) +
           QStringLiteral("\u2026 Don't unplug it yet.");
  // A backup refuses more than one trusted drive.
  if (drives.connected.size() > 1)
    return QStringLiteral(
        "Nothing running. Backups use one trusted drive at a time: eject the others to back up.");
  if (automaticBackups)
    return QStringLiteral(
        "Nothing running. The next backup starts when a trusted drive is connected.");
  if (drives.connected.size() == 1)
    return QStringLiteral("Nothing running. Click Back Up Now to back up to ") +
           drives.connected.first() + QLatin1Char('.');
  // A drive is mounted but not in the list of connected ones, so the line cannot name it.
  if (drives.mountedUnlisted)
    return QStringLiteral("Nothing running. Click Back Up Now to back up to your drive.");
  return QStringLiteral(
      "Nothing running. Click Back Up Now when a destination drive is connected.");
}

QString progressAnnouncement(double fraction) {
  // The cast cuts off the fraction, so 0.999 is announced as 99 percent and 100 needs a full 1.0.
  return QStringLiteral("Progress %1 percent").arg(static_cast<long long>(fraction * 100));
}

QString progressCount(bool saving, int done, int count) {
  if (saving) return QStringLiteral("Saving to the drive");
  // The run checks the drive before it knows its items.
  if (count == 0) return {};
  return QStringLiteral("%1 of %2 items").arg(done).arg(count);
}

QString progressTitle(bool test) {
  return test ? QStringLiteral("Testing restoration") : QStringLiteral("Backing up");
}

ItemLook itemLook(RunProgressItem::State state) {
  using State = RunProgressItem::State;
  // The three finished states share the tick below; how an item was finished makes no difference
  // to its look.
  switch (state) {
    case State::waiting:
      return {"circle", "line", "muted", false, "muted"};
    case State::working:
      return {"circle.dotted", "accent", "text", true, "accent"};
    case State::unchanged:
    case State::copied:
    case State::verified:
      break;
  }
  return {"checkmark.circle.fill", "ok", "text", false, "muted"};
}

QList<PanelRow> panelRows(const PanelInputs& in) {
  QList<PanelRow> rows;
  // A finishing run or an ejection has nothing left to cancel, so both get the start rows instead,
  // switched off as long as isRunning holds.
  if (in.isRunning && !in.finishing && !in.ejecting) {
    rows.append({QStringLiteral("Cancel Safely"), UserAction::Cancel, false,
                 in.runCanCancel.value_or(false)});
  } else {
    const bool start = !in.isRunning && in.startBlocked.isEmpty();
    rows.append({QStringLiteral("Back Up Now"), UserAction::BackUp, true, start});
    // The reason goes on this row alone, so it appears once, below the pair of start rows.
    rows.append({QStringLiteral("Test Restore"),
                 UserAction::Test,
                 false,
                 start,
                 false,
                 {},
                 in.startBlocked});
  }
  // With several drives, each row carries its uuid so that the action reaches the drive it names.
  // The single row leaves the uuid empty, which ShellState::act takes as the drive.
  if (in.connectedDrives.size() >= 2) {
    for (const DriveChoice& drive : in.connectedDrives)
      rows.append({QStringLiteral("Eject ") + drive.name, UserAction::Eject, false,
                   !in.isRunning && in.usbConnected, false, drive.uuid});
  } else {
    rows.append({QStringLiteral("Eject ") + in.connectedDriveName.value_or(QStringLiteral("Drive")),
                 UserAction::Eject, false, !in.isRunning && in.usbConnected});
  }
  rows.append({QStringLiteral("Open Halvorn Backup"), UserAction::Open, false, true, true});
  rows.append(
      {QStringLiteral("Quit"), UserAction::Quit, false, quitAllowed(in.isRunning, in.restoreBusy)});
  return rows;
}

PillText panelPill(const QStringList& connectedDriveNames) {
  if (connectedDriveNames.isEmpty()) return {QStringLiteral("No drive connected"), PillKind::off};
  if (connectedDriveNames.size() == 1)
    return {connectedDriveNames.first() + QStringLiteral(" connected"), PillKind::ok};
  return {QString::number(connectedDriveNames.size()) + QStringLiteral(" drives connected"),
          PillKind::ok};
}

// Unlike bannerLook, a working state gets the plain shield here, not the circling arrows.
QPair<QString, QString> panelSymbol(OverviewState::Kind kind) {
  using Kind = OverviewState::Kind;
  switch (kind) {
    case Kind::safe:
      return {QStringLiteral("checkmark.shield"), QStringLiteral("ok")};
    case Kind::problem:
    case Kind::attention:
      return {QStringLiteral("exclamationmark.shield"), QStringLiteral("onWarn")};
    case Kind::working:
    case Kind::empty:
      break;
  }
  return {QStringLiteral("shield"), QStringLiteral("accent")};
}

QString activitySubtitle(const std::optional<ActivityRun>& run, double now, const QLocale& locale,
                         const QTimeZone& zone) {
  if (!run) return QStringLiteral("Nothing has run yet");
  // The label also picks the opening words, so its "Running" must match the text compared below.
  // Both wordings show the time the run started, not when it ended.
  const QString label = Format::runLabel(run->state, run->status);
  return (label == QLatin1String("Running") ? QStringLiteral("Running since ")
                                            : QStringLiteral("Last run ")) +
         Format::when(run->started, now, locale, zone) + QStringLiteral(" \u00B7 ") + label;
}

ShownEvents shownEvents(int eventCount, bool isRunning, bool lastRepeats) {
  // A last event that repeats is left out, unless it is the only one. With 50 events and a repeat,
  // 49 are listed, `count` is 40 and `first` is 9, so events 9 to 48 show.
  const int listed = lastRepeats && eventCount >= 2 ? eventCount - 1 : eventCount;
  ShownEvents shown;
  shown.count = qMin(listed, 40);
  shown.first = listed - shown.count;
  // `live` counts from the first shown row, not from the first event: 39 in that example during a
  // run, and -1 when no row is live.
  shown.live = isRunning && shown.count > 0 ? shown.count - 1 : -1;
  return shown;
}

}  // namespace ViewRules
