// The management pages' values as ManageState hands them to QML: typed
// gadgets whose fields QML reads by name. Texts and drives that may be absent
// are QVariants: the value, or undefined for none.
#pragma once

#include "manage_rules.h"
#include "retention_rules.h"
#include "source_rules.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// One segment of a segmented picker: the value it selects and its title.
struct SegmentOption : ManageRules::Option {
  Q_GADGET
  QML_VALUE_TYPE(segmentOption)
  Q_PROPERTY(QString value MEMBER value)
  Q_PROPERTY(QString title MEMBER title)

 public:
  SegmentOption() = default;
  explicit SegmentOption(const ManageRules::Option& option) : Option(option) {}
};

// Which of the drives page's controls are enabled.
struct DriveButtonStates : ManageRules::DriveButtons {
  Q_GADGET
  QML_VALUE_TYPE(driveButtonStates)
  Q_PROPERTY(bool add MEMBER add)
  Q_PROPERTY(bool role MEMBER role)
  Q_PROPERTY(bool replace MEMBER replace)
  Q_PROPERTY(bool stopTrusting MEMBER stopTrusting)
  Q_PROPERTY(bool eject MEMBER eject)

 public:
  DriveButtonStates() = default;
  explicit DriveButtonStates(const ManageRules::DriveButtons& buttons) : DriveButtons(buttons) {}
  bool operator==(const DriveButtonStates&) const = default;
};

// The drives page's strip: its info text and the working text below it.
struct DriveStripTexts {
  Q_GADGET
  QML_VALUE_TYPE(driveStripTexts)
  Q_PROPERTY(QVariant info MEMBER info)
  Q_PROPERTY(QVariant working MEMBER working)

 public:
  QVariant info, working;
  bool operator==(const DriveStripTexts&) const = default;
};

// A trusted drive's card on the drives page, besides its pill and space.
struct DriveCardLine {
  Q_GADGET
  QML_VALUE_TYPE(driveCardLine)
  Q_PROPERTY(QString volumeLine MEMBER volumeLine)
  Q_PROPERTY(bool showsEject MEMBER showsEject)

 public:
  QString volumeLine;
  bool showsEject = false;
  bool operator==(const DriveCardLine&) const = default;
};

// The add-drive sheet: `choice` is the chosen candidate, and
// `replacedMissing` and `copyToggle` texts, each undefined when absent.
struct AddDriveSheetView {
  Q_GADGET
  QML_VALUE_TYPE(addDriveSheetView)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString explanation MEMBER explanation)
  Q_PROPERTY(QVariant replacedMissing MEMBER replacedMissing)
  Q_PROPERTY(QList<DriveRow> candidates MEMBER candidates)
  Q_PROPERTY(QVariant choice MEMBER choice)
  Q_PROPERTY(bool showsRole MEMBER showsRole)
  Q_PROPERTY(QVariant copyToggle MEMBER copyToggle)
  Q_PROPERTY(QString primaryTitle MEMBER primaryTitle)
  Q_PROPERTY(bool canSubmit MEMBER canSubmit)
  Q_PROPERTY(QString closeTitle MEMBER closeTitle)

 public:
  QString title, explanation;
  QVariant replacedMissing;
  QList<DriveRow> candidates;
  QVariant choice;
  bool showsRole = false;
  QVariant copyToggle;
  QString primaryTitle;
  bool canSubmit = false;
  QString closeTitle;
  bool operator==(const AddDriveSheetView&) const = default;
};

// One type of source: the type card's texts and the add-source sheet's
// chooser and note for it.
struct SourceTypeTexts : SourceRules::SourceType {
  Q_GADGET
  QML_VALUE_TYPE(sourceTypeTexts)
  Q_PROPERTY(QString type MEMBER type)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString subtitle MEMBER subtitle)
  Q_PROPERTY(QString chooserLabel MEMBER chooserLabel)
  Q_PROPERTY(bool choosesFiles MEMBER choosesFiles)
  Q_PROPERTY(QString note MEMBER note)

 public:
  SourceTypeTexts() : SourceType{{}, {}, {}, {}, false, {}} {}
  explicit SourceTypeTexts(const SourceRules::SourceType& type) : SourceType(type) {}
};

// The add-source sheet: the chosen type's texts, the chosen path for
// display and its buttons.
struct AddSourceSheetView : SourceTypeTexts {
  Q_GADGET
  QML_VALUE_TYPE(addSourceSheetView)
  Q_PROPERTY(QString shownPath MEMBER shownPath)
  Q_PROPERTY(QString firstTitle MEMBER firstTitle)
  Q_PROPERTY(bool firstEnabled MEMBER firstEnabled)
  Q_PROPERTY(bool addEnabled MEMBER addEnabled)

 public:
  AddSourceSheetView() = default;
  explicit AddSourceSheetView(const SourceRules::SourceType& type) : SourceTypeTexts(type) {}
  QString shownPath, firstTitle;
  bool firstEnabled = false, addEnabled = false;
};

// One entry of the space card's legend: a palette colour at an opacity.
struct SpaceLegendEntry : RetentionRules::LegendEntry {
  Q_GADGET
  QML_VALUE_TYPE(spaceLegendEntry)
  Q_PROPERTY(QString colour MEMBER colour)
  Q_PROPERTY(double opacity MEMBER opacity)
  Q_PROPERTY(QString text MEMBER text)

 public:
  SpaceLegendEntry() : LegendEntry{{}, 0, {}} {}
  explicit SpaceLegendEntry(const RetentionRules::LegendEntry& entry) : LegendEntry(entry) {}
  bool operator==(const SpaceLegendEntry&) const = default;
};

// The retention tab's space card: the one muted `placeholder` line when
// there is no figure to draw (else undefined), or the header, the usage, the
// bar's three shares, the legend and the warnings.
struct SpaceCardView {
  Q_GADGET
  QML_VALUE_TYPE(spaceCardView)
  Q_PROPERTY(QVariant placeholder MEMBER placeholder)
  Q_PROPERTY(QString header MEMBER header)
  Q_PROPERTY(QString usage MEMBER usage)
  Q_PROPERTY(double newest MEMBER newest)
  Q_PROPERTY(double older MEMBER older)
  Q_PROPERTY(double other MEMBER other)
  Q_PROPERTY(QList<SpaceLegendEntry> legend MEMBER legend)
  Q_PROPERTY(QStringList warnings MEMBER warnings)

 public:
  QVariant placeholder;
  QString header, usage;
  double newest = 0, older = 0, other = 0;
  QList<SpaceLegendEntry> legend;
  QStringList warnings;
  bool operator==(const SpaceCardView&) const = default;
};

// The prune sheet: `planText` and `doneText` are undefined when absent, and
// so is `token`, the plan's confirmation token that removing needs. The
// second button shows with `hasAction`; it removes the planned points with
// `removes`, else it asks for the plan.
struct PruneSheetView {
  Q_GADGET
  QML_VALUE_TYPE(pruneSheetView)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString intro MEMBER intro)
  Q_PROPERTY(QString keepLabel MEMBER keepLabel)
  Q_PROPERTY(int keepMaximum MEMBER keepMaximum)
  Q_PROPERTY(bool keepEnabled MEMBER keepEnabled)
  Q_PROPERTY(QVariant planText MEMBER planText)
  Q_PROPERTY(bool planMuted MEMBER planMuted)
  Q_PROPERTY(QVariant doneText MEMBER doneText)
  Q_PROPERTY(QString firstTitle MEMBER firstTitle)
  Q_PROPERTY(bool firstEnabled MEMBER firstEnabled)
  Q_PROPERTY(bool hasAction MEMBER hasAction)
  Q_PROPERTY(bool removes MEMBER removes)
  Q_PROPERTY(QString actionTitle MEMBER actionTitle)
  Q_PROPERTY(bool actionEnabled MEMBER actionEnabled)
  Q_PROPERTY(QString confirmTitle MEMBER confirmTitle)
  Q_PROPERTY(QString confirmMessage MEMBER confirmMessage)
  Q_PROPERTY(QVariant token MEMBER token)
  Q_PROPERTY(bool planAgain MEMBER planAgain)

 public:
  QString title, intro, keepLabel;
  int keepMaximum = 1;
  bool keepEnabled = true;
  QVariant planText;
  bool planMuted = false;
  QVariant doneText;
  QString firstTitle;
  bool firstEnabled = true;
  bool hasAction = false;
  bool removes = false;
  QString actionTitle;
  bool actionEnabled = true;
  QString confirmTitle, confirmMessage;
  QVariant token;
  bool planAgain = false;
  bool operator==(const PruneSheetView&) const = default;
};
