// The decisions of the management pages (settings, destination drives and
// the add-drive sheet) as plain functions of plain values, so that each has
// a table test. The QML views only lay out and draw what these return.
#pragma once

#include "drive_row.h"
#include "platform/platform_words.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace ManageRules {
// The settings tabs, which QML names as ManageRules.Automation …
// (capitalised, as QML needs enum values to be).
Q_NAMESPACE
QML_ELEMENT

enum class SettingsTab { Automation, Retention, Security };
Q_ENUM_NS(SettingsTab)

struct Option {
  QString value;
  QString title;
};

// --- Settings -----------------------------------------------------------------

// The tabs of the settings page, in the order of the tab control.
QList<Option> settingsTabs();
// The tab shown for a selected value (an option's `value`): Automation for
// anything unknown.
SettingsTab shownTab(const QString& tab);

// One switch of the Automation tab and the user default it stores.
struct AutomationSwitch {
  QString title;
  QString detail;
  QString key;
  bool fallback;  // what the switch shows while the key is absent
};
QList<AutomationSwitch> automationSwitches(const PlatformWords::Words& words = PlatformWords::host);
// The key whose every change updates the login item.
QString loginItemKey();

struct PillText {
  QString text;
  QString kind;  // a PillKind name
  bool operator==(const PillText&) const = default;
};
// The trust-marker state of the connected trusted drives, one sentence.
QString markerSummary(const QList<DriveRow>& trusted);
// "Mismatch" (bad) when any trusted drive reports a marker that does not
// match, connected or not; otherwise "On" (ok).
PillText markerPill(const QList<DriveRow>& trusted);

// --- Destination drives page ---------------------------------------------------

// The drive roles, in the order of the role controls.
QList<Option> roleOptions();
// "Volume <name> · APFS encrypted" for a connected drive with a volume name,
// else "APFS encrypted" (in the platform's words).
QString volumeLine(const DriveRow& drive, const PlatformWords::Words& words = PlatformWords::host);
// Whether choosing `chosen` on a drive's role control asks the model.
bool changesRole(const DriveRow& drive, const QString& chosen);

struct DrivesPageInputs {
  bool driveBusy = false;
  bool isRunning = false;
  int trustedCount = 0;
};
struct DriveButtons {
  bool add = false;           // "Add Drive…"
  bool role = false;          // the role controls
  bool replace = false;       // "Replace…"
  bool stopTrusting = false;  // "Stop Trusting…"
  bool eject = false;         // "Eject", where shown
  bool operator==(const DriveButtons&) const = default;
};
DriveButtons driveButtons(const DrivesPageInputs& in);
// Whether a drive's card offers "Eject".
bool showsEject(const DriveRow& drive);
// The strip's info text: the drive message, none while a drive change runs;
// and the working text shown muted below the strip while one runs.
std::optional<QString> stripInfo(bool driveBusy, const std::optional<QString>& driveMessage);
std::optional<QString> workingText(bool driveBusy, const std::optional<QString>& driveMessage);
// The ejection's outcome on the page (the model's eject message and its
// general error), once an ejection was asked for from the page; none before.
struct Lines {
  std::optional<QString> info;
  std::optional<QString> error;
  bool operator==(const Lines&) const = default;
};
Lines ejectLines(bool askedHere, const std::optional<QString>& ejectMessage,
                 const std::optional<QString>& error);
// "Stop trusting <name>?", "this drive" standing in without a drive.
QString stopTrustingTitle(const std::optional<DriveRow>& drive);

// --- Add-drive sheet ---------------------------------------------------------------

// The connected drives that are not trusted, in the list's order.
QList<DriveRow> candidates(const QList<DriveRow>& drives);
// The candidate whose uuid is `selected`.
std::optional<DriveRow> choice(const QList<DriveRow>& candidates,
                               const std::optional<QString>& selected);
// The drive whose backups may be copied: the replaced drive, else the first
// trusted, connected drive holding a library.
std::optional<DriveRow> copySource(const QList<DriveRow>& drives,
                                   const std::optional<DriveRow>& replacing);
// The name field after choosing `drive`: its volume name when the field is
// empty or holds a candidate's volume name exactly; otherwise as typed.
QString nameAfterChoosing(const QString& name, const DriveRow& drive,
                          const QList<DriveRow>& candidates);
// Spaces and tabs (the Unicode space separators and the tab) trimmed at
// both ends; line breaks stay.
QString trimmedName(const QString& name);

struct AddDriveInputs {
  QList<DriveRow> drives;
  std::optional<DriveRow> replacing;
  std::optional<QString> selected;
  QString name;
  bool copy = true;
  bool driveBusy = false;
};
struct AddDriveSheetState {
  QString title;
  QString explanation;
  std::optional<QString> replacedMissing;  // "Connect and unlock … too."
  QList<DriveRow> candidates;
  std::optional<DriveRow> choice;
  bool showsRole = false;
  std::optional<QString> copyToggle;  // the toggle's label, when it shows
  QString primaryTitle;
  bool canSubmit = false;
  QString closeTitle;
};
AddDriveSheetState addDriveSheet(const AddDriveInputs& in,
                                 const PlatformWords::Words& words = PlatformWords::host);
// The drive to copy from when the primary button is pressed: always the
// replaced drive when replacing; else the copy source when copying is on and
// the choice holds no library.
std::optional<DriveRow> copyFrom(const AddDriveInputs& in);
// The role passed to the model: the replaced drive's, else the sheet's.
QString submittedRole(const std::optional<DriveRow>& replacing, const QString& role);

}  // namespace ManageRules
