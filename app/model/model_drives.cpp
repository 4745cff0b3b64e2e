// Drives and trust markers: which drives the configuration trusts and marks,
// making sure a drive carries a trust marker (for a run, and in the
// background), and the drive-changing actions of the drive screens.
#include "backup_model.h"
#include "engine_outcome.h"

#include "json_fields.h"
#include "platform/posix_files.h"
#include "state_files.h"
#include "trust_markers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QThread>

namespace {

// The JSON object in a file; nothing when it is missing, unreadable or not
// one JSON object.
std::optional<QJsonObject> objectIn(const QString& path) {
  const auto bytes = PosixFiles::readRegular(path, maxRecordBytes);
  if (!bytes) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
  // An array is valid JSON too, but only an object is accepted.
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

}  // namespace

// Reads the file afresh on each call, so a change the engine has just written is seen without any
// reload. `ensureMarked` depends on this.
QSet<QString> BackupModel::trustedUUIDs() const {
  // Once "settings.json" exists it alone counts, readable or not.
  const QString settings = state_ + QStringLiteral("/settings.json");
  return TrustMarkers::trustedUUIDs(objectIn(
      QFileInfo::exists(settings) ? settings : resource_ + QStringLiteral("/config.json")));
}

// There is no fallback to the preset here: a drive trusted only through "config.json" counts as
// unmarked.
QSet<QString> BackupModel::markedUUIDs() const {
  return TrustMarkers::markedUUIDs(objectIn(state_ + QStringLiteral("/settings.json")));
}

// Returns the first match in the order the volumes are listed. Volumes without a UUID are skipped,
// and the rest are compared in upper case, the form the trusted set uses.
std::optional<QString> BackupModel::connectedTrustedUUID() const {
  const QSet<QString> trusted = trustedUUIDs();
  for (const MountedVolume& volume : platform_.volumes->mountedVolumes()) {
    if (volume.uuid.isEmpty()) continue;
    const QString uuid = volume.uuid.toUpper();
    if (trusted.contains(uuid)) return uuid;
  }
  return std::nullopt;
}

// Makes sure the drive has a recorded marker and then calls `completion` with the outcome. When
// the marker is already recorded the completion runs before this returns; otherwise it runs once
// the engine has answered. Callers must be ready for both.
void BackupModel::ensureMarked(const QString& uuid, TrustMarkers::Completion completion) {
  const QString key = uuid.toUpper();
  if (markedUUIDs().contains(key)) {
    completion(true, std::nullopt);
    return;
  }
  // Calls for the same drive share one engine action: a later call only adds its completion to the
  // waiting ones and returns. The upper-case key makes differently written forms of one UUID meet
  // here. `completion` has been moved from after this line.
  if (!trustMarkers_.wait(key, std::move(completion))) return;
  engineJSON({QStringLiteral("mark"), QStringLiteral("--uuid"), uuid},
             [this, key](int status, const std::optional<QJsonObject>& answer) {
               // The configuration decides, not the answer.
               const bool ok = markedUUIDs().contains(key);
               const std::optional<QString> failure = TrustMarkers::failure(ok, status, answer);
               // Takes the waiters out before any of them runs, so a waiter that asks for the same
               // drive again starts a new marking instead of joining the one that just ended.
               const QList<TrustMarkers::Completion> waiters = trustMarkers_.finish(key);
               refreshDrives();
               for (const TrustMarkers::Completion& waiter : waiters) waiter(ok, failure);
             });
}

// Starts marking the first trusted, connected, eligible drive without a
// marker that is neither pending nor failed before; one per drive list.
void BackupModel::adoptTrustMarkers() {
  // Marking stays out of the way of a drive action or a run; a later drive list gives it another
  // chance.
  if (driveBusy() || isRunning()) return;
  const std::optional<DriveRow> row = trustMarkers_.nextToAdopt(drives());
  if (!row) return;
  QPointer<BackupModel> self(this);
  const QString key = row->uuid.toUpper();
  const QString name = row->name;
  ensureMarked(row->uuid, [self, key, name](bool ok, const std::optional<QString>& failure) {
    // Success needs no message, since `ensureMarked` has already refreshed the drives.
    if (!self || ok) return;
    // Remembers the failure so that the next drive list moves on to another drive instead of
    // trying this one again.
    self->trustMarkers_.failedInBackground(key);
    self->driveError.set(failure.value_or(QStringLiteral("Could not add a trust marker to ") +
                                          name + QStringLiteral(".")));
  });
}

// Trusts a drive, after copying the backups of `copyFrom` onto it when one is given. The copy
// comes first, so a failed copy leaves the new drive untrusted. `name` is the name it will be
// trusted under and is used in the messages in place of the row's own name.
void BackupModel::addDrive(const DriveRow& drive, const QString& name, const QString& role,
                           const std::optional<DriveRow>& copyFrom) {
  // Captures copies because this can run after `addDrive` has returned, when the reference
  // parameters may no longer be valid.
  const auto proceed = [this, drive, name, role, copyFrom] {
    const QStringList trust{QStringLiteral("trust"),
                            QStringLiteral("--uuid"),
                            drive.uuid,
                            QStringLiteral("--name"),
                            name,
                            QStringLiteral("--role"),
                            role};
    // No busy check is needed on this path, since `driveAction` makes its own.
    if (!copyFrom) {
      driveAction(trust, QStringLiteral("Adding ") + name + QStringLiteral("…"),
                  name + QStringLiteral(" is now a trusted drive."));
      return;
    }
    // Checked at this point and not on entry, because a run or another drive action may have begun
    // while the drive was being listed.
    if (driveBusy() || isRunning()) {
      driveError.set(waitForCurrentBackup);
      return;
    }
    driveBusy.set(true);
    driveError.set(std::nullopt);
    driveMessage.set(QStringLiteral("Copying backups from ") + copyFrom->name +
                     QStringLiteral(" and checking every file. This can take several minutes…"));
    engineJSON(
        {QStringLiteral("copy-library"), QStringLiteral("--source-uuid"), copyFrom->uuid,
         QStringLiteral("--dest-uuid"), drive.uuid},
        [this, trust, name](int status, const std::optional<QJsonObject>& answer) {
          // Must be cleared before the trust step: `driveAction` refuses while the model is busy,
          // and the copy would then end with the request to wait instead of a trusted drive.
          driveBusy.set(false);
          const auto failure = failureOf(status, answer, QStringLiteral("Copy failed."));
          if (!failure) {
            // The sentence says 0 files when no whole number can be read from the answer; that
            // doesn't stop the trust step.
            const qint64 files = JsonFields::integral(*answer, QStringLiteral("files")).value_or(0);
            driveAction(
                trust, QStringLiteral("Adding ") + name + QStringLiteral("…"),
                QStringLiteral("Copied and checked ") + QString::number(files) +
                    QStringLiteral(" files. ") + name +
                    QStringLiteral(" is now a trusted drive. Eject one drive before backing up."));
            return;
          }
          // Removes the progress text, which would otherwise stay beside the error.
          driveMessage.set(std::nullopt);
          driveError.set(*failure + QStringLiteral(" The drive was not added."));
          refreshDrives();
        });
  };
  if (!drive.mount) {
    proceed();
    return;
  }
  // Listing the drive once asks the system for access before the engine
  // touches it; the listing's outcome does not matter. It runs off the main
  // thread, and the continuation is dropped when the model is gone.
  const QString mount = *drive.mount;
  // The thread works on its own copy of the path and touches nothing of the model.
  QThread* lister = QThread::create([mount] {
    (void)QDir(mount).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
  });
  // With `this` as the receiver, the queued call runs on the model's thread, where the published
  // state may be changed.
  connect(lister, &QThread::finished, this, proceed, Qt::QueuedConnection);
  // The thread object has no parent, so it is deleted through its own finished signal.
  connect(lister, &QThread::finished, lister, &QObject::deleteLater);
  lister->start();
}

void BackupModel::removeDrive(const DriveRow& drive) {
  driveAction({QStringLiteral("untrust"), QStringLiteral("--uuid"), drive.uuid},
              QStringLiteral("Removing ") + drive.name + QStringLiteral("…"),
              drive.name + QStringLiteral(" is no longer trusted. Nothing on it was erased."));
}

void BackupModel::setRole(const DriveRow& drive, const QString& role) {
  driveAction({QStringLiteral("set-role"), QStringLiteral("--uuid"), drive.uuid,
               QStringLiteral("--role"), role},
              QStringLiteral("Saving…"),
              drive.name + QStringLiteral(" is now ") + role + QStringLiteral("."));
}

// The common path of the drive changes. It refuses while busy or running, shows `working` until
// the engine answers, and then shows either `done` or the error. The drives are refreshed in both
// cases, since a failed action may still have changed something.
void BackupModel::driveAction(const QStringList& arguments, const QString& working,
                              const QString& done) {
  if (driveBusy() || isRunning()) {
    driveError.set(waitForCurrentBackup);
    return;
  }
  driveBusy.set(true);
  driveError.set(std::nullopt);
  driveMessage.set(working);
  engineJSON(arguments, [this, done](int status, const std::optional<QJsonObject>& answer) {
    // Cleared before the refresh, so the new drive list may lead to a background marking, which is
    // skipped while the model is busy.
    driveBusy.set(false);
    if (const auto failure =
            failureOf(status, answer, QStringLiteral("The drive change could not be completed."))) {
      driveMessage.set(std::nullopt);
      driveError.set(failure);
    } else {
      driveMessage.set(done);
    }
    refreshDrives();
  });
}
