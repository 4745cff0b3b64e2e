#include "drive_state.h"

#include "backup_model.h"
#include "drive_rules.h"
#include "engine_model.h"
#include "kit_rules.h"

namespace {

QVariantList trustedValues(const BackupModel& model) {
  QVariantList rows;
  for (const DriveRow& drive : model.trustedDrives()) rows.append(QVariant::fromValue(drive));
  return rows;
}

}  // namespace

DriveState::DriveState(BackupModel* model, QObject* parent)
    : QObject(parent), model_(model), shown_(shown()), trusted_(trustedValues(*model_)) {
  connect(model_, &BackupModel::changed, this, &DriveState::modelChanged);
}

DriveState* DriveState::create(QQmlEngine* qml, QJSEngine*) {
  BackupModel* model = engineModel(qml);
  Q_ASSERT(model);
  return new DriveState(model);
}

void DriveState::modelChanged() {
  QVariantList trusted = trustedValues(*model_);
  if (trusted != trusted_) {
    trusted_ = std::move(trusted);
    emit trustedChanged();
  }
  QVariantList now = shown();
  if (now == shown_) return;
  shown_ = std::move(now);
  ++revision_;
  emit changed();
}

QVariantList DriveState::shown() const {
  QVariantList drives;
  for (const DriveRow& drive : model_->drives()) {
    const QVariant row = QVariant::fromValue(drive);
    drives.append(QVariantList{pill(row), space(row)});
  }
  return drives;
}

QVariantMap DriveState::pill(const QVariant& value) const {
  const DriveRow drive = value.value<DriveRow>();
  const auto connected = model_->connectedDrive();
  const DriveRules::PillText pill = DriveRules::drivePill(
      {drive.markerOK, drive.connected, model_->isRunning(),
       connected ? std::optional<QString>(connected->uuid) : std::nullopt, drive.uuid});
  return {{"text", pill.text}, {"kind", KitRules::pillKindName(pill.kind)}};
}

QVariantMap DriveState::space(const QVariant& value) const {
  const DriveRow drive = value.value<DriveRow>();
  const DriveRules::DriveSpace space = DriveRules::driveSpace(drive.free, drive.total, drive.libraryCreated,
                                                              drive.connected, model_->nowSeconds());
  QVariantMap map{{"sizes", space.sizes}, {"backedUp", space.backedUp}, {"status", space.status}};
  if (space.used) map.insert("used", *space.used);
  return map;
}
