// Ejection: whether a trusted drive is mounted, the engine's safe ejection
// with its non-blocking confirmation polls, the reason of a failed attempt
// from the engine's "ejection.log", and the app's "ejection-decision.log".
#include "backup_model.h"

#include "platform/posix_files.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

// Far beyond what years of ejections write; a larger log is not searched.
constexpr qint64 maxEjectionLogBytes = 16 * 1024 * 1024;

}  // namespace

void BackupModel::refreshUSB() {
  const QSet<QString> trusted = trustedUUIDs();
  bool found = false;
  if (!trusted.isEmpty()) {
    for (const MountedVolume& volume : platform_.volumes->mountedVolumes()) {
      if (volume.uuid.isEmpty()) continue;
      if (trusted.contains(volume.uuid.toUpper())) {
        found = true;
        break;
      }
    }
  }
  usbConnected.set(found);
  // After one of two drives was ejected, the other one still being mounted
  // does not hide the success text; the ejected one coming back does.
  if (found && !ejecting() && ejectedDriveMounted()) ejectMessage.set(std::nullopt);
}

void BackupModel::ejectUSB(const QString& uuid) {
  if (isRunning() || !usbConnected()) {
    logEjection(QStringLiteral("Ejection blocked: busy or USB unavailable."));
    error.set(
        QStringLiteral("USB ejection could not start. Do not unplug until ejection is confirmed."));
    return;
  }
  logEjection(QStringLiteral("Starting safe ejection engine."));
  error.set(std::nullopt);
  ejectMessage.set(std::nullopt);
  ejection_.begin(uuid, ejectedDrive(uuid));
  ejecting.set(true);
  QStringList arguments{QStringLiteral("eject")};
  if (!uuid.isEmpty()) arguments << QStringLiteral("--uuid") << uuid;
  QString launchError;
  QProcess* child = startLongAction(
      arguments, [this](int exit, qint64, const QString&) { ejectEnded(exit); }, &launchError);
  if (!child) {
    ejecting.set(false);
    error.set(launchError);
    return;
  }
  process_ = child;
}

std::optional<DriveRow> BackupModel::ejectedDrive(const QString& uuid) const {
  const QList<DriveRow> connected = connectedTrustedDrives();
  if (uuid.isEmpty())
    return connected.size() == 1 ? std::optional<DriveRow>(connected.first()) : std::nullopt;
  for (const DriveRow& drive : trustedDrives())
    if (drive.uuid.compare(uuid, Qt::CaseInsensitive) == 0) return drive;
  return std::nullopt;
}

std::optional<DriveRow> BackupModel::ejectingDrive() const {
  return ejecting() ? ejection_.drive() : std::nullopt;
}

std::optional<DriveRow> BackupModel::driveInUse() const {
  if (ejecting()) return ejectingDrive();
  return isRunning() ? connectedDrive() : std::nullopt;
}

void BackupModel::ejectEnded(int exit) {
  const ContentBatch batch(content_);
  ejecting.set(false);
  refreshUSB();
  if (ejection_.exited(exit, ejectedDriveMounted()) == EjectionFlow::Step::wait)
    waitForEjection();
  else
    ejectionDecided();
}

bool BackupModel::ejectedDriveMounted() const {
  return ejection_.targetMounted(platform_.volumes->mountedVolumes(), usbConnected());
}

void BackupModel::waitForEjection() {
  // Each wait is a timer, so the main thread goes on meanwhile.
  QPointer<BackupModel> self(this);
  platform_.clock->after(EjectionFlow::pollIntervalMs, [self] {
    if (!self) return;
    const ContentBatch batch(self->content_);
    self->refreshUSB();
    if (self->ejection_.polled(self->ejectedDriveMounted()) == EjectionFlow::Step::wait)
      self->waitForEjection();
    else
      self->ejectionDecided();
  });
}

void BackupModel::ejectionDecided() {
  const EjectionFlow::Decision decision =
      ejection_.decide(ejectedDriveMounted(), [this] { return lastEjectFailure(); });
  logEjection(decision.line);
  if (decision.message) ejectMessage.set(decision.message);
  if (decision.error) error.set(decision.error);
}

std::optional<QString> BackupModel::lastEjectFailure() const {
  const auto bytes =
      PosixFiles::readRegular(state_ + QStringLiteral("/ejection.log"), maxEjectionLogBytes);
  if (!bytes) return std::nullopt;
  return EjectionFlow::lastFailure(*bytes);
}

void BackupModel::logEjection(const QString& message) {
  const QString stamp = QDateTime::fromSecsSinceEpoch(qint64(platform_.clock->now()), Qt::UTC)
                            .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
  const QByteArray line = (stamp + QLatin1Char(' ') + message + QLatin1Char('\n')).toUtf8();
  const QString path = state_ + QStringLiteral("/ejection-decision.log");
  bool written = false;
  if (QFileInfo::exists(path)) {
    written = PosixFiles::append(path, line);
  } else if (QFileInfo(state_).isDir()) {
    written = PosixFiles::writeAtomically(path, line, 0600);
  }
  if (!written)
    platform_.log->note(QStringLiteral("Halvorn Backup: ejection diagnostic unavailable"));
}
