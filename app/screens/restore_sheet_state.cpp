/*
 * Combines the sheet's own choices with the BackupModel's restore state, and hands the wording and
 * the button rules to PointsRules. The texts and controls are worked out afresh on every read, so
 * one `changed` signal, emitted here or passed on from the model, refreshes them all. A model must
 * be attached before the sheet's actions do anything.
 */
#include "restore_sheet_state.h"

#include "backup_model.h"
#include "engine_model.h"
#include "file_picker.h"
#include "points_rules.h"

#include <QDir>
#include <QFileInfo>

RestoreSheetState::RestoreSheetState(QObject* parent) : QObject(parent) {}

RestoreSheetState::RestoreSheetState(BackupModel* model, QObject* parent) : QObject(parent) {
  attach(model);
}

void RestoreSheetState::componentComplete() {
  // A model given to the constructor stays. Attaching a different one later would leave the first
  // one's connection in place.
  if (!model_) attach(engineModel(this));
}

void RestoreSheetState::attach(BackupModel* model) {
  model_ = model;
  if (model_) connect(model_, &BackupModel::contentChanged, this, &RestoreSheetState::changed);
  emit changed();
}

void RestoreSheetState::setRequest(const QVariant& request) {
  request_ = request.value<RestoreRequest>();
  emit changed();
}

void RestoreSheetState::setUnpack(bool unpack) {
  if (unpack == unpack_) return;
  unpack_ = unpack;
  emit changed();
}

QString RestoreSheetState::title() const {
  return QStringLiteral("Restore \"") + request_.title + QLatin1Char('"');
}

QString RestoreSheetState::sourceLine() const {
  std::optional<QString> drive;
  if (model_ && model_->connectedDrive()) drive = model_->connectedDrive()->name;
  return PointsRules::sheetSource(request_.pointLabel, drive);
}

QString RestoreSheetState::target() const {
  // A chosen folder wins over the model's default, which follows the request's title.
  if (folder_) return *folder_;
  return model_ ? model_->defaultRestoreFolder(request_.title) : QString();
}

QString RestoreSheetState::targetShown() const {
  return PointsRules::homeTilde(target(), QDir::homePath());
}

RestoreControls RestoreSheetState::controls() const {
  const bool busy = model_ && model_->restoreBusy();
  const bool failed = model_ && model_->restoreError().has_value();
  return RestoreControls(PointsRules::sheetControls(started_, busy, failed));
}

MessageTexts RestoreSheetState::messages() const {
  // Until "Restore" is pressed, the model's texts can only belong to an earlier restore, so none
  // are shown.
  if (!model_ || !started_) return {};
  return {qmlValue(model_->restoreMessage()), qmlValue(model_->restoreError())};
}

void RestoreSheetState::appear() {
  if (!model_) return;
  model_->setRestoreMessage(std::nullopt);
  model_->setRestoreError(std::nullopt);
}

void RestoreSheetState::choose() {
  if (!model_) return;
  const std::optional<QString> parent = FilePicker::choose(
      {false, QStringLiteral("Restore Here"),
       QStringLiteral(
           "Choose where to put the restored copy. A new folder is created inside it.")});
  if (!parent) return;
  // Only the last part of the default path is reused: a default of /home/a/Docs and a chosen /data
  // give /data/Docs.
  const QString name = QFileInfo(model_->defaultRestoreFolder(request_.title)).fileName();
  folder_ = QDir(*parent).filePath(name);
  emit changed();
}

void RestoreSheetState::start() {
  if (!model_) return;
  started_ = true;
  emit changed();
  const QString into = target();
  QStringList mounts;
  for (const DriveRow& drive : model_->trustedDrives())
    if (drive.mount) mounts << *drive.mount;
  // While another restore runs, the refusal is dropped, so that it can't replace that restore's
  // messages.
  if (PointsRules::onDrive(into, mounts)) {
    // Refused before anything is created: the backup drive is only read from.
    if (model_->restoreBusy()) return;
    model_->setRestoreMessage(std::nullopt);
    model_->setRestoreError(PointsRules::onDriveRefusal());
    return;
  }
  // `unpack_` starts out true, so it counts only for a Git archive.
  model_->restore(request_.source, into, request_.item, request_.isGit && unpack_);
}
