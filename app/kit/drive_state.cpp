/*
 * Keeps a ready-made list of drive rows for QML and rebuilds it whenever the model reports a
 * content change. The rebuilt list is compared with the stored one, and a signal goes out only on
 * a difference. The model is held by plain pointer and must outlive this object.
 */
#include "drive_state.h"

#include "backup_model.h"
#include "drive_rules.h"
#include "engine_model.h"
#include "kit_rules.h"

DriveState::DriveState(BackupModel* model, QObject* parent) : QObject(parent), model_(model) {
  // Both values are read before connecting, so the first contentChanged is compared with real
  // state and not with defaults.
  trusted_ = trustedValues();
  known_ = model_->drivesKnown();
  connect(model_, &BackupModel::contentChanged, this, &DriveState::modelChanged);
}

DriveState* DriveState::create(QQmlEngine* qml, QJSEngine*) {
  BackupModel* model = engineModel(qml);
  Q_ASSERT(model);
  return new DriveState(model);
}

void DriveState::modelChanged() {
  if (known_ != model_->drivesKnown()) {
    known_ = model_->drivesKnown();
    emit knownChanged();
  }
  QList<TrustedDrive> trusted = trustedValues();
  if (trusted == trusted_) return;
  // Stored before the signal, so that handlers reading trusted() get the new list.
  trusted_ = std::move(trusted);
  emit trustedChanged();
}

QList<TrustedDrive> DriveState::trustedValues() const {
  QList<TrustedDrive> rows;
  for (const DriveRow& drive : model_->trustedDrives()) rows.append(trustedDrive(drive));
  return rows;
}

TrustedDrive DriveState::trustedDrive(const DriveRow& drive) const {
  TrustedDrive shown;
  shown.row = drive;
  // Absent when no drive is in use; the rules then get no UUID to compare with this drive's.
  const auto inUse = model_->driveInUse();
  const DriveRules::PillText pill = DriveRules::drivePill(
      {.markerOK = drive.markerOK,
       .connected = drive.connected,
       .isRunning = model_->isRunning(),
       .inUseUUID = inUse ? std::optional<QString>(inUse->uuid) : std::nullopt,
       .uuid = drive.uuid});
  shown.pill = {pill.text, KitRules::pillKindName(pill.kind)};
  const DriveRules::DriveSpace space = DriveRules::driveSpace(
      drive.free, drive.total, drive.libraryCreated, drive.connected, model_->nowSeconds());
  // An unknown used share becomes an invalid QVariant, which QML sees as undefined, and so stays
  // distinct from a share of 0.
  shown.space = {space.used ? QVariant(*space.used) : QVariant(), space.sizes, space.backedUp,
                 space.status};
  shown.detail = drive.detail(model_->nowSeconds());
  return shown;
}
