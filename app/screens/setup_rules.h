// The decisions of the first-run setup assistant as plain functions of plain
// values, each with a table test: its steps and their indicator, the drive
// page's body, each step's footer buttons and where they lead, the source
// kinds, the source list's rows and the Ready page's summary. The QML view
// only lays out and draws what these return.
#pragma once

#include "drive_row.h"
#include "platform/platform_words.h"
#include "source_row.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace SetupRules {
// The assistant's pages, step badges and footer actions, which QML names as
// SetupRules.Welcome … (capitalised, as QML needs enum values to be).
Q_NAMESPACE
QML_ELEMENT

enum class Page { Welcome, Drive, Sources, Ready };
Q_ENUM_NS(Page)
enum class Badge { Done, Current, Later };
Q_ENUM_NS(Badge)
enum class Action { Finish, GetStarted, Back, Refresh, Continue, Trust, BackUpNow };
Q_ENUM_NS(Action)

// The step titles, in order.
QStringList steps();

// The page a step shows: Welcome, Drive, Sources, and Ready for any other
// value.
Page page(int step);

// One entry of the step indicator.
struct StepItem {
  int number = 0;  // counted from 1
  QString title;
  Badge badge = Badge::Later;
  QString accessible;  // "Step 2, Drive, current"
  bool operator==(const StepItem&) const = default;
};
QList<StepItem> stepItems(int step);

// --- Drive page ----------------------------------------------------------------

// The candidate with the uuid `selected` when it is eligible.
std::optional<DriveRow> choice(const QList<DriveRow>& candidates,
                               const std::optional<QString>& selected);

struct DrivePageInputs {
  QList<DriveRow> drives;
  std::optional<QString> selected;
  bool submitted = false;
  bool driveBusy = false;
  std::optional<QString> driveMessage;
  std::optional<QString> driveError;
};
struct DrivePage {
  // The first trusted drive; while there is one the page shows only its
  // card and the drive message.
  std::optional<DriveRow> trusted;
  QString trustedDetail;  // its size, or "Trusted drive"
  std::optional<QString> info;
  QList<DriveRow> candidates;
  bool showsNoDrive = false;
  std::optional<DriveRow> choice;
  bool cardsEnabled = false;  // eligible cards take clicks
  bool showsProgress = false;
  std::optional<QString> error;  // only once the trust button was pressed
};
DrivePage drivePage(const DrivePageInputs& in);

// --- Footer --------------------------------------------------------------------

struct Button {
  QString text;
  QString kind;  // a button kind: "primary", "normal" or "quiet"
  Action action = Action::Finish;
  bool enabled = false;
  bool isDefault = false;  // Return presses it
  bool operator==(const Button&) const = default;
};
struct FooterInputs {
  int step = 0;
  bool hasTrusted = false;
  std::optional<DriveRow> choice;
  QString name;
  bool driveBusy = false;
  bool sourceBusy = false;
  bool hasSources = false;
  bool hasConnectedDrive = false;
  bool isRunning = false;
};
// The buttons before and after the footer's flexible space.
struct Footer {
  QList<Button> leading;
  QList<Button> trailing;
};
Footer footer(const FooterInputs& in);

// The step after a footer action on `step`; unchanged for actions that do
// not move (Refresh, Trust, Finish, BackUpNow).
int stepAfter(int step, Action action);
// The step after the number of trusted drives changed to `count`: a
// successful trust on the drive step moves on to the sources.
int stepAfterTrustedChange(int step, qsizetype count);

// --- What to back up -------------------------------------------------------------

struct SourceKind {
  QString id;  // the engine's source type
  QString title;
  QString detail;
  bool enabled = false;
  bool operator==(const SourceKind&) const = default;
};
QList<SourceKind> sourceKinds(bool gitAvailable,
                              const PlatformWords::Words& words = PlatformWords::host);

// A row of the page's source list.
struct SourceLine {
  QString detail;  // "<type> · <display path>"
  QString pillText;
  QString pillKind;
  QString tooltip;  // the problems, or empty
  bool showsRemove = false;
  bool ruleBelow = false;
  bool operator==(const SourceLine&) const = default;
};
SourceLine sourceLine(const SourceRow& row, const QList<SourceRow>& all, const QString& home);

// --- Ready ---------------------------------------------------------------------

// "<name> · <size> · <role>" for the first trusted drive, the size left out
// when unknown.
std::optional<QString> readyDrive(const QList<DriveRow>& trusted);
QString readySources(const QList<SourceRow>& sources);
QString readyHint(bool hasConnectedDrive);

// One of the Ready page's switches and the user default it stores.
struct Switch {
  QString title;
  QString detail;
  QString key;
  bool fallback = false;  // what it shows while the key is absent
  QString accessible;
};
QList<Switch> readySwitches(const PlatformWords::Words& words = PlatformWords::host);

}  // namespace SetupRules
