#include "setup_state.h"

#include "backup_model.h"
#include "engine_model.h"
#include "manage_rules.h"
#include "setup_rules.h"

#include <QJsonValue>
#include <QQmlEngine>

namespace {

std::optional<QString> optionalString(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  return value.toString();
}

QVariant driveValue(const std::optional<DriveRow>& drive) {
  return drive ? QVariant::fromValue(*drive) : QVariant();
}

QVariantList buttonList(const QList<SetupRules::Button>& buttons) {
  QVariantList list;
  for (const SetupRules::Button& b : buttons)
    list.append(QVariantMap{{"text", b.text}, {"kind", b.kind}, {"action", b.action},
                            {"enabled", b.enabled}, {"isDefault", b.isDefault}});
  return list;
}

}  // namespace

SetupState::SetupState(BackupModel* model, QObject* parent) : QObject(parent), model_(model) {
  connect(model_, &BackupModel::contentChanged, this, &SetupState::changed);
}

SetupState* SetupState::create(QQmlEngine* qml, QJSEngine*) {
  BackupModel* model = engineModel(qml);
  Q_ASSERT(model);
  return new SetupState(model);
}

QVariantList SetupState::switches() const {
  QVariantList list;
  for (const SetupRules::Switch& s : SetupRules::readySwitches())
    list.append(QVariantMap{{"title", s.title}, {"detail", s.detail}, {"key", s.key},
                            {"fallback", s.fallback}, {"accessible", s.accessible}});
  return list;
}

int SetupState::trustedCount() const { return int(model_->trustedDrives().size()); }

ReadySummary SetupState::ready() const {
  return {textValue(SetupRules::readyDrive(model_->trustedDrives())), SetupRules::readySources(model_->sources()),
          SetupRules::readyHint(model_->connectedDrive().has_value())};
}

QVariantList SetupState::stepItems(int step) const {
  QVariantList list;
  for (const SetupRules::StepItem& item : SetupRules::stepItems(step))
    list.append(QVariantMap{{"number", item.number}, {"title", item.title}, {"badge", item.badge},
                            {"accessible", item.accessible}});
  return list;
}

QString SetupState::page(int step) const { return SetupRules::page(step); }

QVariantMap SetupState::drivePage(const QVariant& selected, bool submitted) const {
  const SetupRules::DrivePage p = SetupRules::drivePage({model_->drives(), optionalString(selected), submitted,
                                                         model_->driveBusy(), model_->driveMessage(),
                                                         model_->driveError()});
  QVariantList candidates;
  for (const DriveRow& drive : p.candidates) candidates.append(QVariant::fromValue(drive));
  return {{"trusted", driveValue(p.trusted)},
          {"trustedDetail", p.trustedDetail},
          {"info", textValue(p.info)},
          {"candidates", candidates},
          {"showsNoDrive", p.showsNoDrive},
          {"choice", driveValue(p.choice)},
          {"cardsEnabled", p.cardsEnabled},
          {"showsProgress", p.showsProgress},
          {"error", textValue(p.error)}};
}

QVariantMap SetupState::footer(int step, const QVariant& selected, const QString& name) const {
  const SetupRules::Footer f = SetupRules::footer(
      {step, !model_->trustedDrives().isEmpty(),
       SetupRules::choice(ManageRules::candidates(model_->drives()), optionalString(selected)), name,
       model_->driveBusy(), model_->sourceBusy(), !model_->sources().isEmpty(),
       model_->connectedDrive().has_value(), model_->isRunning()});
  return {{"leading", buttonList(f.leading)}, {"trailing", buttonList(f.trailing)}};
}

int SetupState::stepAfter(int step, const QString& action) const { return SetupRules::stepAfter(step, action); }

int SetupState::stepAfterTrustedChange(int step) const {
  return SetupRules::stepAfterTrustedChange(step, model_->trustedDrives().size());
}

QVariantList SetupState::sourceKinds(bool gitAvailable) const {
  QVariantList list;
  for (const SetupRules::SourceKind& k : SetupRules::sourceKinds(gitAvailable))
    list.append(QVariantMap{{"id", k.id}, {"title", k.title}, {"detail", k.detail}, {"enabled", k.enabled}});
  return list;
}

bool SetupState::appear() const {
  const QString eject = QStringLiteral("automaticEject");
  if (model_->defaults().value(eject).isUndefined()) model_->defaults().setValue(eject, true);
  const bool gitAvailable = model_->hasDeveloperTools();
  model_->refreshDrives();
  model_->refreshSources();
  return gitAvailable;
}

bool SetupState::trust(const QVariant& selected, const QString& name) const {
  const std::optional<DriveRow> picked =
      SetupRules::choice(ManageRules::candidates(model_->drives()), optionalString(selected));
  if (!picked) return false;
  model_->addDrive(*picked, ManageRules::trimmedName(name), QStringLiteral("primary"), std::nullopt);
  return true;
}

void SetupState::backUpNow() const { model_->start(QStringLiteral("run")); }
