#include "manage_state.h"

#include "backup_model.h"
#include "engine_model.h"
#include "manage_rules.h"
#include "retention_rules.h"
#include "source_rules.h"

#include <QDir>
#include <QJsonObject>

#include <QQmlEngine>

namespace {

QVariantList optionList(const QList<ManageRules::Option>& options) {
  QVariantList list;
  for (const ManageRules::Option& option : options)
    list.append(QVariantMap{{"value", option.value}, {"title", option.title}});
  return list;
}


std::optional<DriveRow> optionalDrive(const QVariant& value) {
  if (!value.isValid() || value.isNull() || !value.canConvert<DriveRow>()) return std::nullopt;
  return value.value<DriveRow>();
}

std::optional<QString> optionalString(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  return value.toString();
}

QVariant driveValue(const std::optional<DriveRow>& drive) {
  return drive ? QVariant::fromValue(*drive) : QVariant();
}

}  // namespace

ManageState::ManageState(BackupModel* model, QObject* parent) : QObject(parent), model_(model) {
  connect(model_, &BackupModel::contentChanged, this, &ManageState::changed);
}

ManageState* ManageState::create(QQmlEngine* qml, QJSEngine*) {
  BackupModel* model = engineModel(qml);
  Q_ASSERT(model);
  return new ManageState(model);
}

QVariantList ManageState::settingsTabs() const { return optionList(ManageRules::settingsTabs()); }

QVariantList ManageState::roleOptions() const { return optionList(ManageRules::roleOptions()); }

QVariantList ManageState::automationSwitches() const {
  QVariantList list;
  for (const ManageRules::AutomationSwitch& row : ManageRules::automationSwitches())
    list.append(QVariantMap{{"title", row.title}, {"detail", row.detail}, {"key", row.key}, {"fallback", row.fallback}});
  return list;
}

QString ManageState::loginItemKey() const { return ManageRules::loginItemKey(); }

MarkerLine ManageState::marker() const {
  const QList<DriveRow> trusted = model_->trustedDrives();
  const ManageRules::PillText pill = ManageRules::markerPill(trusted);
  return {ManageRules::markerSummary(trusted), pill.text, pill.kind};
}

QVariantMap ManageState::driveButtons() const {
  const ManageRules::DriveButtons b = ManageRules::driveButtons(
      {model_->driveBusy(), model_->isRunning(), int(model_->trustedDrives().size())});
  return {{"add", b.add}, {"role", b.role}, {"replace", b.replace}, {"stopTrusting", b.stopTrusting}, {"eject", b.eject}};
}

QVariantMap ManageState::driveStrip() const {
  return {{"info", textValue(ManageRules::stripInfo(model_->driveBusy(), model_->driveMessage()))},
          {"working", textValue(ManageRules::workingText(model_->driveBusy(), model_->driveMessage()))}};
}

QString ManageState::shownTab(const QString& tab) const { return ManageRules::shownTab(tab); }

QVariantMap ManageState::driveCard(const QVariant& value) const {
  const DriveRow drive = value.value<DriveRow>();
  return {{"volumeLine", ManageRules::volumeLine(drive)}, {"showsEject", ManageRules::showsEject(drive)}};
}

bool ManageState::changesRole(const QVariant& drive, const QString& chosen) const {
  return ManageRules::changesRole(drive.value<DriveRow>(), chosen);
}

QString ManageState::stopTrustingTitle(const QVariant& drive) const {
  return ManageRules::stopTrustingTitle(optionalDrive(drive));
}

QVariantMap ManageState::ejectLines(bool askedHere) const {
  const ManageRules::Lines lines = ManageRules::ejectLines(askedHere, model_->ejectMessage(), model_->error());
  return {{"info", textValue(lines.info)}, {"error", textValue(lines.error)}};
}

namespace {

ManageRules::AddDriveInputs sheetInputs(const BackupModel& model, const QVariant& replacing, const QVariant& selected,
                                        const QString& name, bool copy) {
  return {model.drives(), optionalDrive(replacing), optionalString(selected), name, copy, model.driveBusy()};
}

}  // namespace

QVariantMap ManageState::addDriveSheet(const QVariant& replacing, const QVariant& selected, const QString& name,
                                       bool copy) const {
  const ManageRules::AddDriveSheetState s =
      ManageRules::addDriveSheet(sheetInputs(*model_, replacing, selected, name, copy));
  QVariantList candidates;
  for (const DriveRow& drive : s.candidates) candidates.append(QVariant::fromValue(drive));
  return {{"title", s.title},
          {"explanation", s.explanation},
          {"replacedMissing", textValue(s.replacedMissing)},
          {"candidates", candidates},
          {"choice", driveValue(s.choice)},
          {"showsRole", s.showsRole},
          {"copyToggle", textValue(s.copyToggle)},
          {"primaryTitle", s.primaryTitle},
          {"canSubmit", s.canSubmit},
          {"closeTitle", s.closeTitle}};
}

QString ManageState::nameAfterChoosing(const QString& name, const QVariant& drive) const {
  return ManageRules::nameAfterChoosing(name, drive.value<DriveRow>(), ManageRules::candidates(model_->drives()));
}

bool ManageState::submitAddDrive(const QVariant& replacing, const QVariant& selected, const QString& name,
                                 const QString& role, bool copy) const {
  const ManageRules::AddDriveInputs in = sheetInputs(*model_, replacing, selected, name, copy);
  const std::optional<DriveRow> picked = ManageRules::choice(ManageRules::candidates(in.drives), in.selected);
  if (!picked) return false;
  model_->addDrive(*picked, ManageRules::trimmedName(name), ManageRules::submittedRole(in.replacing, role),
                   ManageRules::copyFrom(in));
  return true;
}

QString ManageState::sourcesSubtitle() const { return SourceRules::subtitle(model_->sources().size()); }

bool ManageState::sourceChangesEnabled() const { return !model_->sourceBusy() && !model_->isRunning(); }

namespace {

QVariantMap typeMap(const SourceRules::SourceType& t) {
  return {{"type", t.type},         {"title", t.title},           {"subtitle", t.subtitle},
          {"chooserLabel", t.chooserLabel}, {"choosesFiles", t.choosesFiles}, {"note", t.note}};
}

std::optional<SourceRow> optionalSource(const QVariant& value) {
  if (!value.isValid() || value.isNull() || !value.canConvert<SourceRow>()) return std::nullopt;
  return value.value<SourceRow>();
}

}  // namespace

QVariantList ManageState::sourceTypes() const {
  QVariantList list;
  for (const SourceRules::SourceType& t : SourceRules::types()) list.append(typeMap(t));
  return list;
}

PlatformTexts ManageState::platformWords() const {
  const PlatformWords::Words& words = PlatformWords::host;
  return {PlatformWords::neededDrive(),
          QString::fromUtf8(words.formatHelp),
          PlatformWords::connectHint(),
          QString::fromUtf8(words.ownDiskNote),
          QString::fromUtf8(words.rememberedRuns),
          QString::fromUtf8(words.closingNote),
          QString::fromUtf8(words.privacyNote)};
}

QVariantMap ManageState::sourceRow(const QVariant& value) const {
  const SourceRow row = value.value<SourceRow>();
  const SourceRules::Pill pill = SourceRules::pill(row);
  return {{"detail", SourceRules::detail(row)}, {"pillText", pill.text}, {"pillKind", pill.kind},
          {"tooltip", pill.tooltip}};
}

QString ManageState::removeSourceTitle(const QVariant& row) const {
  return SourceRules::removeTitle(optionalSource(row));
}

QVariantMap ManageState::addSourceSheet(const QString& type, const QString& path, const QString& name,
                                        bool submitted) const {
  QVariantMap map = typeMap(SourceRules::typeFor(type));
  const SourceRules::SheetButtons buttons =
      SourceRules::sheetButtons({path, name, submitted, model_->sourceBusy(), model_->sourceError().has_value()});
  map.insert("shownPath", SourceRules::shownPath(path, QDir::homePath()));
  map.insert("firstTitle", buttons.firstTitle);
  map.insert("firstEnabled", buttons.firstEnabled);
  map.insert("addEnabled", buttons.addEnabled);
  return map;
}

QString ManageState::sourceNameAfterChoosing(const QString& name, const QString& path) const {
  return SourceRules::nameAfterChoosing(name, path);
}

void ManageState::submitAddSource(const QString& type, const QString& path, const QString& name) const {
  model_->addSource(ManageRules::trimmedName(name), type, path);
}

QVariantMap ManageState::spaceCard() const {
  const RetentionRules::SpaceCard card =
      RetentionRules::spaceCard(model_->points(), model_->connectedDrive().has_value());
  QVariantList legend;
  for (const RetentionRules::LegendEntry& e : card.legend)
    legend.append(QVariantMap{{"colour", e.colour}, {"opacity", e.opacity}, {"text", e.text}});
  return {{"placeholder", textValue(card.placeholder)},
          {"header", card.header},
          {"usage", card.usage},
          {"newest", card.newest},
          {"older", card.older},
          {"other", card.otherShare},
          {"legend", legend},
          {"warnings", card.warnings}};
}

bool ManageState::freeUpEnabled() const {
  return RetentionRules::freeUpEnabled(model_->points().has_value(), model_->isRunning());
}

int ManageState::initialKeep() const { return RetentionRules::initialKeep(RetentionRules::pointCount(model_->points())); }

QVariantMap ManageState::pruneSheet(int keep, const QVariant& plan, bool working, bool done) const {
  std::optional<QJsonObject> answer;
  if (plan.isValid() && !plan.isNull()) answer = QJsonObject::fromVariantMap(plan.toMap());
  const RetentionRules::PruneSheetState s = RetentionRules::pruneSheet({model_->points(), keep, answer, working, done});
  return {{"title", s.title},
          {"intro", s.intro},
          {"keepLabel", s.keepLabel},
          {"keepMaximum", s.keepMaximum},
          {"keepEnabled", s.keepEnabled},
          {"planText", textValue(s.planText)},
          {"planMuted", s.planMuted},
          {"doneText", textValue(s.doneText)},
          {"firstTitle", s.firstTitle},
          {"firstEnabled", s.firstEnabled},
          {"action", textValue(s.action)},
          {"actionTitle", s.actionTitle},
          {"actionEnabled", s.actionEnabled},
          {"confirmTitle", s.confirmTitle},
          {"confirmMessage", s.confirmMessage},
          {"token", textValue(RetentionRules::token(answer))}};
}
