/*
 * Answers the questions of the management pages by feeding the current `BackupModel` values to the
 * plain rule functions and reshaping the results for QML. Optional values arrive as `QVariant` and
 * are unpacked with `fromQml`; results go back through `qmlValue` and `qmlGadgets`. Nothing is
 * cached here: each call reads the model afresh, and the model's one change signal is passed on so
 * that views can ask again. Most methods only read; the submitting ones and the one that forgets
 * the drive message act on the model, which is why they too can be const.
 */
#include "manage_state.h"

#include "backup_model.h"
#include "engine_model.h"
#include "manage_rules.h"
#include "published.h"
#include "retention_rules.h"
#include "source_rules.h"

#include <QDir>
#include <QJsonObject>

#include <QQmlEngine>

// The answers below depend on many model values, so the single `contentChanged` stands for all of
// them rather than one signal for each.
ManageState::ManageState(BackupModel* model, QObject* parent) : QObject(parent), model_(model) {
  connect(model_, &BackupModel::contentChanged, this, &ManageState::changed);
}

// Has the signature Qt looks for when it builds a QML singleton through a factory. The model must
// already be reachable from the engine at this point, since nothing below works without one.
ManageState* ManageState::create(QQmlEngine* qml, QJSEngine*) {
  BackupModel* model = engineModel(qml);
  Q_ASSERT(model);
  return new ManageState(model);
}

QList<SegmentOption> ManageState::settingsTabs() const {
  return qmlGadgets<SegmentOption>(ManageRules::settingsTabs());
}

QList<SegmentOption> ManageState::roleOptions() const {
  return qmlGadgets<SegmentOption>(ManageRules::roleOptions());
}

QList<SwitchItem> ManageState::automationSwitches() const {
  QList<SwitchItem> list;
  // Filled by position, with the title used for both the first and the last field.
  for (const ManageRules::AutomationSwitch& s : ManageRules::automationSwitches())
    list.append({s.title, s.detail, s.key, s.fallback, s.title});
  return list;
}

QString ManageState::loginItemKey() const {
  return ManageRules::loginItemKey();
}

MarkerLine ManageState::marker() const {
  // Read once so that the summary and the pill describe the same drives. The list includes
  // disconnected drives, which the pill needs.
  const QList<DriveRow> trusted = model_->trustedDrives();
  const ManageRules::PillText pill = ManageRules::markerPill(trusted);
  return {ManageRules::markerSummary(trusted), pill.text, pill.kind};
}

DriveButtonStates ManageState::driveButtons() const {
  return DriveButtonStates(
      ManageRules::driveButtons({.driveBusy = model_->driveBusy(),
                                 .isRunning = model_->isRunning(),
                                 .trustedCount = int(model_->trustedDrives().size())}));
}

// Both rules get the same message and flag, so at most one of the two texts is filled: "Adding
// Travel…" is working text while busy and info text once the change is over.
DriveStripTexts ManageState::driveStrip() const {
  return {qmlValue(ManageRules::stripInfo(model_->driveBusy(), model_->driveMessage())),
          qmlValue(ManageRules::workingText(model_->driveBusy(), model_->driveMessage()))};
}

ManageRules::SettingsTab ManageState::shownTab(const QString& tab) const {
  return ManageRules::shownTab(tab);
}

DriveCardLine ManageState::driveCard(const QVariant& value) const {
  // A variant that holds no `DriveRow` gives a default-constructed row here, not an absent drive.
  const DriveRow drive = value.value<DriveRow>();
  return {ManageRules::volumeLine(drive), ManageRules::showsEject(drive)};
}

bool ManageState::changesRole(const QVariant& drive, const QString& chosen) const {
  return ManageRules::changesRole(drive.value<DriveRow>(), chosen);
}

QString ManageState::stopTrustingTitle(const QVariant& drive) const {
  // Unlike the card, the title has wording for no drive at all, so the value is passed on as an
  // optional.
  return ManageRules::stopTrustingTitle(fromQml<DriveRow>(drive));
}

MessageTexts ManageState::ejectLines(bool askedHere, const QVariant& ejectMessage,
                                     const QVariant& error) const {
  const ManageRules::Lines lines =
      ManageRules::ejectLines(askedHere, fromQml<QString>(ejectMessage), fromQml<QString>(error));
  return {qmlValue(lines.info), qmlValue(lines.error)};
}

void ManageState::forgetDriveOutcome() const {
  // While a drive change runs, the message is its working text; clearing it then would blank the
  // line in the middle of the work.
  if (!model_->driveBusy()) model_->setDriveMessage(std::nullopt);
}

namespace {

// Shared by `addDriveSheet` and `submitAddDrive`, so that what the sheet shows and what a press
// submits are judged from inputs built the same way.
ManageRules::AddDriveInputs sheetInputs(const BackupModel& model, const QVariant& replacing,
                                        const QVariant& selected, const QString& name, bool copy) {
  return {.drives = model.drives(),
          .replacing = fromQml<DriveRow>(replacing),
          .selected = fromQml<QString>(selected),
          .name = name,
          .copy = copy,
          .driveBusy = model.driveBusy()};
}

}  // namespace

// The selection is matched against the model's drives on each call, so a chosen drive that is
// unplugged drops out of `choice` and `canSubmit` turns false.
AddDriveSheetView ManageState::addDriveSheet(const QVariant& replacing, const QVariant& selected,
                                             const QString& name, bool copy) const {
  const ManageRules::AddDriveSheetState s =
      ManageRules::addDriveSheet(sheetInputs(*model_, replacing, selected, name, copy));
  AddDriveSheetView view;
  view.title = s.title;
  view.explanation = s.explanation;
  view.replacedMissing = qmlValue(s.replacedMissing);
  view.candidates = s.candidates;
  view.choice = qmlValue(s.choice);
  view.showsRole = s.showsRole;
  view.copyToggle = qmlValue(s.copyToggle);
  view.primaryTitle = s.primaryTitle;
  view.canSubmit = s.canSubmit;
  view.closeTitle = s.closeTitle;
  return view;
}

QString ManageState::nameAfterChoosing(const QString& name, const QVariant& drive) const {
  // Uses the candidates of this moment: the volume name of a drive that has since left counts as
  // typed and is kept.
  return ManageRules::nameAfterChoosing(name, drive.value<DriveRow>(),
                                        ManageRules::candidates(model_->drives()));
}

// Returns false, with the model untouched, when the selected drive is no longer a candidate. True
// means only that the request was handed to the model, not that the drive was added.
bool ManageState::submitAddDrive(const QVariant& replacing, const QVariant& selected,
                                 const QString& name, const QString& role, bool copy) const {
  const ManageRules::AddDriveInputs in = sheetInputs(*model_, replacing, selected, name, copy);
  const std::optional<DriveRow> picked =
      ManageRules::choice(ManageRules::candidates(in.drives), in.selected);
  if (!picked) return false;
  // The raw field text is trimmed only here, so " Photos " is submitted as "Photos". When
  // replacing, the old drive's role and library win over `role` and `copy`.
  model_->addDrive(*picked, ManageRules::trimmedName(name),
                   ManageRules::submittedRole(in.replacing, role), ManageRules::copyFrom(in));
  return true;
}

QString ManageState::sourcesSubtitle() const {
  // Sources not yet known are passed as an empty optional, so that they are not presented as a
  // count of zero.
  if (!model_->sourcesKnown()) return SourceRules::subtitle(std::nullopt);
  return SourceRules::subtitle(model_->sources().size());
}

bool ManageState::sourceChangesEnabled() const {
  return !model_->sourceBusy() && !model_->isRunning();
}

QList<SourceTypeTexts> ManageState::sourceTypes() const {
  return qmlGadgets<SourceTypeTexts>(SourceRules::types());
}

PlatformTexts ManageState::platformWords() const {
  const PlatformWords::Words& words = PlatformWords::host;
  // Filled by position, and all values are strings, so a swapped pair would compile and show the
  // wrong text.
  return {PlatformWords::neededDrive(),
          QString::fromUtf8(words.formatHelp),
          PlatformWords::connectHint(),
          QString::fromUtf8(words.ownDiskNote),
          QString::fromUtf8(words.rememberedRuns),
          QString::fromUtf8(words.closingNote),
          QString::fromUtf8(words.privacyNote)};
}

QString ManageState::removeSourceTitle(const QVariant& row) const {
  return SourceRules::removeTitle(fromQml<SourceRow>(row));
}

AddSourceSheetView ManageState::addSourceSheet(const QString& type, const QString& path,
                                               const QString& name, bool submitted) const {
  // The view starts with the texts of the chosen type; the path and the button states are then
  // laid over it.
  AddSourceSheetView view(SourceRules::typeFor(type));
  const SourceRules::SheetButtons buttons =
      SourceRules::sheetButtons({.path = path,
                                 .name = name,
                                 .submitted = submitted,
                                 .sourceBusy = model_->sourceBusy(),
                                 .hasError = model_->sourceError().has_value()});
  // The home folder is passed in, which keeps the rule free of the environment.
  view.shownPath = SourceRules::shownPath(path, QDir::homePath());
  view.firstTitle = buttons.firstTitle;
  view.firstEnabled = buttons.firstEnabled;
  view.addEnabled = buttons.addEnabled;
  return view;
}

QString ManageState::sourceNameAfterChoosing(const QString& name, const QString& path,
                                             bool typed) const {
  return SourceRules::nameAfterChoosing(name, path, typed);
}

void ManageState::submitAddSource(const QString& type, const QString& path,
                                  const QString& name) const {
  // Only the name is trimmed. The path goes through as it is, since spaces can be a real part of
  // it.
  model_->addSource(ManageRules::trimmedName(name), type, path);
}

SpaceCardView ManageState::spaceCard() const {
  const RetentionRules::SpaceCard card =
      RetentionRules::spaceCard(model_->points(), model_->connectedDrive().has_value());
  return {qmlValue(card.placeholder),
          card.header,
          card.usage,
          card.newest,
          card.older,
          card.otherShare,
          qmlGadgets<SpaceLegendEntry>(card.legend),
          card.warnings};
}

bool ManageState::freeUpEnabled() const {
  // Asks whether the points are known, not how many there are: a known but empty list still passes
  // true.
  return RetentionRules::freeUpEnabled(model_->points().has_value(), model_->isRunning());
}

int ManageState::initialKeep() const {
  return RetentionRules::initialKeep(RetentionRules::pointCount(model_->points()));
}

PruneSheetView ManageState::pruneSheet(int keep, const QVariant& plan, bool working, bool done,
                                       bool cutShort) const {
  std::optional<QJsonObject> answer;
  // QML's undefined arrives as an invalid variant and its null as a null one; both mean that there
  // is no plan yet. Without this check they would become an empty object, which counts as a plan.
  if (plan.isValid() && !plan.isNull()) answer = QJsonObject::fromVariantMap(plan.toMap());
  const RetentionRules::PruneSheetState s =
      RetentionRules::pruneSheet({.points = model_->points(),
                                  .keep = keep,
                                  .plan = answer,
                                  .working = working,
                                  .done = done,
                                  .cutShort = cutShort,
                                  .driveConnected = model_->connectedDrive().has_value()});
  // The optional action becomes two flags: whether there is one, and whether it is `remove`. An
  // empty optional equals no action, so both are then false. The token is taken from the same
  // `answer` that the plan text was made from.
  return {s.title,
          s.intro,
          s.keepLabel,
          s.keepMaximum,
          s.keepEnabled,
          qmlValue(s.planText),
          s.planMuted,
          qmlValue(s.doneText),
          s.firstTitle,
          s.firstEnabled,
          s.action.has_value(),
          s.action == RetentionRules::PruneSheetState::Action::remove,
          s.actionTitle,
          s.actionEnabled,
          s.confirmTitle,
          s.confirmMessage,
          qmlValue(RetentionRules::token(answer)),
          s.planAgain};
}
