// Ejection: whether a trusted drive is mounted, the engine's safe ejection
// with its non-blocking confirmation polls, the reason of a failed attempt
// from the engine's "ejection.log", and the app's "ejection-decision.log".
#include "backup_model.h"

#include "platform/posix_files.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

namespace {

// Far beyond what years of ejections write; a larger log is not searched.
constexpr qint64 maxEjectionLogBytes = 16 * 1024 * 1024;

// The drive an ejection of `uuid` (empty: of the one connected) is for.
std::optional<DriveRow> ejectedDrive(const BackupModel& model, const QString& uuid) {
  const QList<DriveRow> connected = model.connectedTrustedDrives();
  if (uuid.isEmpty())
    return connected.size() == 1 ? std::optional<DriveRow>(connected.first()) : std::nullopt;
  for (const DriveRow& drive : model.trustedDrives())
    if (drive.uuid.compare(uuid, Qt::CaseInsensitive) == 0) return drive;
  return std::nullopt;
}

}  // namespace

// Sets `usbConnected`: a mounted volume is a trusted drive. A trusted drive
// mounted while no ejection runs hides the last ejection's success text.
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
  ejection_.begin(uuid, ejectedDrive(*this, uuid));
  ejecting.set(true);
  QStringList arguments{QStringLiteral("eject")};
  if (!uuid.isEmpty()) arguments << QStringLiteral("--uuid") << uuid;
  QString launchError;
  const auto ended = [this](int exit, qint64, const QString&) {
    const ContentBatch batch(content_);
    ejecting.set(false);
    refreshUSB();
    ejectionStep(ejection_.exited(exit, ejectedDriveMounted()));
  };
  if (!engine_.startLong(arguments, ended, &launchError)) {
    ejecting.set(false);
    error.set(launchError);
  }
}

std::optional<DriveRow> BackupModel::ejectingDrive() const {
  return ejecting() ? ejection_.drive() : std::nullopt;
}

std::optional<DriveRow> BackupModel::driveInUse() const {
  if (ejecting()) return ejectingDrive();
  return isRunning() ? connectedDrive() : std::nullopt;
}

// Whether the drive being ejected (any trusted drive when none was named) is
// still mounted.
bool BackupModel::ejectedDriveMounted() const {
  return ejection_.targetMounted(platform_.volumes->mountedVolumes(), usbConnected());
}

// Goes on as the flow says after the eject's exit or a wait: looks at the
// volumes again after a short wait, or publishes the decision.
void BackupModel::ejectionStep(EjectionFlow::Step step) {
  if (step == EjectionFlow::Step::wait) {
    // Each wait is a timer, so the main thread goes on meanwhile.
    QPointer<BackupModel> self(this);
    platform_.clock->after(EjectionFlow::pollIntervalMs, [self] {
      if (!self) return;
      const ContentBatch batch(self->content_);
      self->refreshUSB();
      self->ejectionStep(self->ejection_.polled(self->ejectedDriveMounted()));
    });
    return;
  }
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

// Appends a time-stamped line to "ejection-decision.log"; a failure goes to
// the system log and nowhere else.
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
