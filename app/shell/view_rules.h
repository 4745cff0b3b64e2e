// The decisions of the window's status views (overview banner, live
// progress, menu-bar panel, activity list), as plain functions of
// plain values so that each has a table test. The QML views only lay out and
// draw what these return.
#pragma once

#include "drive_rules.h"
#include "overview_state.h"
#include "pill_kind.h"
#include "run_progress.h"
#include "run_status.h"
#include "user_action.h"

#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>

namespace ViewRules {

// A pill's text and colour kind, as the drive cards' pills have them.
using PillText = DriveRules::PillText;

// --- Status banner ----------------------------------------------------------

struct BannerButton {
  QString title;
  QString look;       // a WarmButton kind: "primary" or "normal"
  UserAction action;  // Cancel, ShowActivity, BackUp or Test
  bool enabled = true;
  // Why the button is disabled, when it is for a reason the user can mend.
  QString reason = {};
  bool operator==(const BannerButton&) const = default;
};

struct BannerInputs {
  std::optional<bool> runCanCancel;  // none without a run record
  bool ejecting = false;
  bool hasConnectedDrive = false;
  bool hasLastBackup = false;
  // Something still runs (an engine finishing a run whose outcome is shown):
  // nothing new can start yet.
  bool busy = false;
  // The usable trusted drives connected, by name: with more than one, the
  // engine refuses a backup and a restore test.
  QStringList connectedDrives = {};
};

// The banner's buttons, left to right, for the overall state. While an
// ejection runs there is nothing to cancel and none is offered.
QList<BannerButton> bannerButtons(const OverviewState& state, const BannerInputs& in);

struct BannerLook {
  QString background;  // palette member names
  QString foreground;
  bool outline = false;
  QString symbol;
  QString symbolColour;
  bool operator==(const BannerLook&) const = default;
};
BannerLook bannerLook(OverviewState::Kind kind);

// --- Right now ----------------------------------------------------------------

// The drives the line shown while no run's progress is speaks of.
struct IdleDrives {
  // While an ejection runs: the name of the drive it is for, empty when that
  // is not known.
  std::optional<QString> ejecting;
  // The usable trusted drives connected, by name.
  QStringList connected = {};
  // A trusted drive is mounted while the engine's drive list, which names
  // it, has not answered yet (at launch).
  bool mountedUnlisted = false;
};
// Why a backup or a restore test cannot start while the drives `names`
// (two or more) are connected; empty for fewer.
QString oneDriveReason(const QStringList& names);

// The line shown while no run's progress is: "Starting…" while a backup or
// restore test is being launched, the ejection while one runs, else what
// starts the next backup, as the connected drives allow it.
QString idleText(bool automaticBackups, bool starting = false, const IdleDrives& drives = {});
// "Progress <n> percent", n the fraction × 100 toward zero.
QString progressAnnouncement(double fraction);
// "Saving to the drive" or "<done> of <count> items"; empty while no item is
// known.
QString progressCount(bool saving, int done, int count);
// The progress card's heading: "Testing restoration" or "Backing up".
QString progressTitle(bool test);

struct ItemLook {
  QString symbol;
  QString symbolColour;  // palette member names
  QString nameColour;
  bool heavy = false;  // the name's weight: heavy while working, else semibold
  QString labelColour;
  bool operator==(const ItemLook&) const = default;
};
ItemLook itemLook(RunProgressItem::State state);

// --- Menu-bar panel -----------------------------------------------------------

struct DriveChoice {
  QString name;
  QString uuid;
};
struct PanelInputs {
  bool isRunning = false;
  std::optional<bool> runCanCancel;
  std::optional<QString> connectedDriveName;
  bool usbConnected = false;
  // An in-app restore is copying: quitting would leave a half-made copy.
  bool restoreBusy = false;
  // The run's final record is written while its engine still tidies up:
  // it can no longer be cancelled.
  bool finishing = false;
  // The connected trusted drives: with two or more, each gets its own
  // "Eject" row, since the engine ejects one drive at a time.
  QList<DriveChoice> connectedDrives = {};
  // An ejection runs: no run to cancel.
  bool ejecting = false;
  // Why "Back Up Now" and "Test Restore" are disabled (oneDriveReason), or
  // empty.
  QString startBlocked = {};
};
struct PanelRow {
  QString title;
  UserAction action;  // Cancel, BackUp, Test, Eject, Open or Quit
  bool bold = false;
  bool enabled = true;
  bool divider = false;  // a hairline above this row
  QString uuid = {};     // of the drive an Eject row ejects; empty for "the" drive
  QString note = {};     // a muted line below the row: why the rows above are disabled
  bool operator==(const PanelRow&) const = default;
};
QList<PanelRow> panelRows(const PanelInputs& in);
// "<name> connected" for the one usable trusted drive connected, "<n> drives
// connected" for more, "No drive connected" for none.
PillText panelPill(const QStringList& connectedDriveNames);
// The header's symbol and its colour (a palette member name).
QPair<QString, QString> panelSymbol(OverviewState::Kind kind);

// --- Activity -------------------------------------------------------------------

struct ActivityRun {
  double started = 0;
  RunStatus::State state = RunStatus::State::other;
  QString status;  // the status word
};
// "Nothing has run yet", or "Running since …" / "Last run …" with " · " and the label.
QString activitySubtitle(const std::optional<ActivityRun>& run, double now,
                         const QLocale& locale = QLocale(),
                         const QTimeZone& zone = QTimeZone::systemTimeZone());

// The events the list shows: the newest 40 at most, as indexes into the
// model's events in their order, and which of them is live. The engine logs
// a run's final step once more as it ends: when the last event repeats the
// one before it in stage and detail (`lastRepeats`), the list shows it once.
struct ShownEvents {
  int first = 0;  // index of the first shown event
  int count = 0;
  int live = -1;  // the shown number (from 0) of the live row; -1 for none
};
ShownEvents shownEvents(int eventCount, bool isRunning, bool lastRepeats = false);

}  // namespace ViewRules
