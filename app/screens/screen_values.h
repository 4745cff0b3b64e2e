// Values the screens' state objects hand QML as typed gadgets, so that QML
// reads their fields by name and qmllint checks every read. Texts that may
// be absent are QVariants: the text, or undefined for none.
#pragma once

#include "points_rules.h"
#include "setup_rules.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The sentences that name the platform's own tools and places.
struct PlatformTexts {
  Q_GADGET
  QML_VALUE_TYPE(platformTexts)
  Q_PROPERTY(QString needed MEMBER needed)
  Q_PROPERTY(QString formatHelp MEMBER formatHelp)
  Q_PROPERTY(QString connectHint MEMBER connectHint)
  Q_PROPERTY(QString ownDiskNote MEMBER ownDiskNote)
  Q_PROPERTY(QString rememberedRuns MEMBER rememberedRuns)
  Q_PROPERTY(QString closingNote MEMBER closingNote)
  Q_PROPERTY(QString privacyNote MEMBER privacyNote)

 public:
  QString needed, formatHelp, connectHint, ownDiskNote, rememberedRuns, closingNote, privacyNote;
  bool operator==(const PlatformTexts&) const = default;
};

// The trust markers' line on the security tab and its pill.
struct MarkerLine {
  Q_GADGET
  QML_VALUE_TYPE(markerLine)
  Q_PROPERTY(QString summary MEMBER summary)
  Q_PROPERTY(QString pillText MEMBER pillText)
  Q_PROPERTY(QString pillKind MEMBER pillKind)

 public:
  QString summary, pillText, pillKind;
  bool operator==(const MarkerLine&) const = default;
};

// A page's or a sheet's message texts (Messages' info and error).
struct MessageTexts {
  Q_GADGET
  QML_VALUE_TYPE(messageTexts)
  Q_PROPERTY(QVariant info MEMBER info)
  Q_PROPERTY(QVariant error MEMBER error)

 public:
  QVariant info, error;
  bool operator==(const MessageTexts&) const = default;
};

// The restore sheet's controls: what is enabled, shown and named, as the
// sheet's rules decide them.
struct RestoreControls : PointsRules::SheetControls {
  Q_GADGET
  QML_VALUE_TYPE(restoreControls)
  Q_PROPERTY(bool chooseEnabled MEMBER chooseEnabled)
  Q_PROPERTY(bool progress MEMBER progress)
  Q_PROPERTY(bool messages MEMBER messages)
  Q_PROPERTY(QString closeTitle MEMBER closeTitle)
  Q_PROPERTY(bool closeEnabled MEMBER closeEnabled)
  Q_PROPERTY(bool restoreShown MEMBER restoreShown)
  Q_PROPERTY(bool restoreEnabled MEMBER restoreEnabled)

 public:
  RestoreControls() = default;
  explicit RestoreControls(const PointsRules::SheetControls& controls) : SheetControls(controls) {}
  bool operator==(const RestoreControls&) const = default;
};

// The setup assistant's last page: the trusted drive (or undefined), the
// sources and the hint below them.
struct ReadySummary {
  Q_GADGET
  QML_VALUE_TYPE(readySummary)
  Q_PROPERTY(QVariant drive MEMBER drive)
  Q_PROPERTY(QString sources MEMBER sources)
  Q_PROPERTY(QString hint MEMBER hint)

 public:
  QVariant drive;
  QString sources, hint;
  bool operator==(const ReadySummary&) const = default;
};

// One entry of the setup assistant's step indicator.
struct SetupStep : SetupRules::StepItem {
  Q_GADGET
  QML_VALUE_TYPE(setupStep)
  Q_PROPERTY(int number MEMBER number)
  Q_PROPERTY(QString title MEMBER title)
  // The badge: the step is done, the current one, or later
  Q_PROPERTY(bool done READ done)
  Q_PROPERTY(bool current READ current)
  Q_PROPERTY(bool later READ later)
  Q_PROPERTY(QString accessible MEMBER accessible)

 public:
  SetupStep() = default;
  explicit SetupStep(const SetupRules::StepItem& item) : StepItem(item) {}
  bool done() const { return badge == SetupRules::Badge::Done; }
  bool current() const { return badge == SetupRules::Badge::Current; }
  bool later() const { return badge == SetupRules::Badge::Later; }
  bool operator==(const SetupStep&) const = default;
};

// A footer button of the setup assistant: its look, the action it performs
// and whether Return presses it.
struct SetupButton : SetupRules::Button {
  Q_GADGET
  QML_VALUE_TYPE(setupButton)
  Q_PROPERTY(QString text MEMBER text)
  Q_PROPERTY(QString kind MEMBER kind)
  Q_PROPERTY(SetupRules::Action action MEMBER action)
  Q_PROPERTY(bool enabled MEMBER enabled)
  Q_PROPERTY(bool isDefault MEMBER isDefault)

 public:
  SetupButton() = default;
  explicit SetupButton(const SetupRules::Button& button) : Button(button) {}
  bool operator==(const SetupButton&) const = default;
};

// The setup assistant's footer: SetupButton values before and after its
// flexible space, and the trailing button Return presses (undefined for
// none).
struct SetupFooter {
  Q_GADGET
  QML_VALUE_TYPE(setupFooter)
  Q_PROPERTY(QList<SetupButton> leading MEMBER leading)
  Q_PROPERTY(QList<SetupButton> trailing MEMBER trailing)
  Q_PROPERTY(QVariant defaultButton MEMBER defaultButton)

 public:
  QList<SetupButton> leading, trailing;
  QVariant defaultButton;
  bool operator==(const SetupFooter&) const = default;
};

// The setup assistant's drive page. Drives are DriveRow values; `trusted`,
// `choice`, `info` and `error` are undefined when absent.
struct SetupDriveState {
  Q_GADGET
  QML_VALUE_TYPE(setupDriveState)
  // The first trusted drive; while there is one the page shows only its
  // card and `info`.
  Q_PROPERTY(QVariant trusted MEMBER trusted)
  Q_PROPERTY(QString trustedDetail MEMBER trustedDetail)
  Q_PROPERTY(QVariant info MEMBER info)
  Q_PROPERTY(QList<DriveRow> candidates MEMBER candidates)
  Q_PROPERTY(bool showsNoDrive MEMBER showsNoDrive)
  Q_PROPERTY(QVariant choice MEMBER choice)
  // Eligible cards take clicks.
  Q_PROPERTY(bool cardsEnabled MEMBER cardsEnabled)
  Q_PROPERTY(bool showsProgress MEMBER showsProgress)
  Q_PROPERTY(QVariant error MEMBER error)

 public:
  QVariant trusted, info, choice, error;
  QString trustedDetail;
  QList<DriveRow> candidates;
  bool showsNoDrive = false, cardsEnabled = false, showsProgress = false;
  bool operator==(const SetupDriveState&) const = default;
};

// A kind of source the setup assistant offers (`id` is the engine's source
// type); a disabled one shows but takes no clicks.
struct SetupSourceKind : SetupRules::SourceKind {
  Q_GADGET
  QML_VALUE_TYPE(setupSourceKind)
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString detail MEMBER detail)
  Q_PROPERTY(bool enabled MEMBER enabled)

 public:
  SetupSourceKind() = default;
  explicit SetupSourceKind(const SetupRules::SourceKind& kind) : SourceKind(kind) {}
  bool operator==(const SetupSourceKind&) const = default;
};

// A switch stored in the user defaults under `key`; it shows `fallback`
// while the key is absent. `accessible` is its name for assistive tools.
struct SwitchItem {
  Q_GADGET
  QML_VALUE_TYPE(switchItem)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString detail MEMBER detail)
  Q_PROPERTY(QString key MEMBER key)
  Q_PROPERTY(bool fallback MEMBER fallback)
  Q_PROPERTY(QString accessible MEMBER accessible)

 public:
  QString title, detail, key;
  bool fallback = false;
  QString accessible;
  bool operator==(const SwitchItem&) const = default;
};
