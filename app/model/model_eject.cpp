// Ejection: whether a trusted drive is mounted, the engine's safe ejection
// with its non-blocking confirmation polls, the reason of a failed attempt
// from the engine's "ejection.log", and the app's "ejection-decision.log".
#include "backup_model.h"

#include "platform/posix_files.h"
#include "state_files.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

constexpr int pollLimit = 10;
constexpr int pollIntervalMs = 300;
// Lines of "ejection.log" searched for the newest attempt.
constexpr qsizetype failureWindow = 40;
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
  setUsbConnected(found);
  // After one of two drives was ejected, the other one still being mounted
  // does not hide the success text; the ejected one coming back does.
  if (found && !ejecting_ && ejectedDriveMounted()) setEjectMessage(std::nullopt);
}

void BackupModel::ejectUSB(const QString& uuid) {
  if (isRunning() || !usbConnected_) {
    logEjection(QStringLiteral("Ejection blocked: busy or USB unavailable."));
    setError(QStringLiteral("USB ejection could not start. Do not unplug until ejection is confirmed."));
    return;
  }
  logEjection(QStringLiteral("Starting safe ejection engine."));
  setError(std::nullopt);
  setEjectMessage(std::nullopt);
  ejectTarget_ = uuid.isEmpty() ? std::nullopt : std::optional<QString>(uuid.toUpper());
  setEjecting(true);
  QStringList arguments{QStringLiteral("eject")};
  if (!uuid.isEmpty()) arguments << QStringLiteral("--uuid") << uuid;
  QString launchError;
  QProcess* child = startLongAction(engineCommand(engineArguments(resource_, state_, arguments)),
                                    this, [this](int exit, qint64) { ejectEnded(exit); }, &launchError);
  if (!child) {
    setEjecting(false);
    setError(launchError);
    return;
  }
  process_ = child;
}

void BackupModel::ejectEnded(int exit) {
  const ContentBatch batch(*this);
  setEjecting(false);
  refreshUSB();
  // Only a successful ejection waits for the drive to go away.
  if (exit == 0) pollEjection(exit, 0);
  else ejectionDecided(exit, 0);
}

bool BackupModel::ejectedDriveMounted() const {
  if (!ejectTarget_) return usbConnected_;
  for (const MountedVolume& volume : platform_.volumes->mountedVolumes())
    if (volume.uuid.toUpper() == *ejectTarget_) return true;
  return false;
}

void BackupModel::pollEjection(int exit, int polls) {
  if (!ejectedDriveMounted() || polls >= pollLimit) {
    ejectionDecided(exit, polls);
    return;
  }
  // Each wait is a timer, so the main thread goes on meanwhile.
  QPointer<BackupModel> self(this);
  platform_.clock->after(pollIntervalMs, [self, exit, polls] {
    if (!self) return;
    const ContentBatch batch(*self);
    self->refreshUSB();
    self->pollEjection(exit, polls + 1);
  });
}

void BackupModel::ejectionDecided(int exit, int polls) {
  const bool mounted = ejectedDriveMounted();
  QString line = QStringLiteral("Ejection engine exited: ") + QString::number(exit) +
                 QStringLiteral("; USB mounted: ") + (mounted ? QStringLiteral("true") : QStringLiteral("false"));
  if (polls > 0) line += QStringLiteral(" (after ") + QString::number(polls * pollIntervalMs) + QStringLiteral(" ms)");
  logEjection(line);
  if (exit == 0 && !mounted) {
    setEjectMessage(QStringLiteral("Recovery drive ejected. Safe to unplug."));
  } else if (exit == 75) {
    setError(QStringLiteral("Cannot eject while another operation is active."));
  } else {
    setError(lastEjectFailure().value_or(QStringLiteral("USB ejection could not be confirmed. Do not unplug.")));
  }
}

std::optional<QString> BackupModel::lastEjectFailure() const {
  const auto bytes = readRegularFile(state_ + QStringLiteral("/ejection.log"), maxEjectionLogBytes);
  if (!bytes) return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder(*bytes);
  if (decoder.hasError()) return std::nullopt;
  const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  const QLatin1String requested("Ejection requested."), failed("Ejection failed: ");
  const qsizetype oldest = std::max<qsizetype>(0, lines.size() - failureWindow);
  for (qsizetype i = lines.size() - 1; i >= oldest; --i) {
    const QString& line = lines[i];
    const qsizetype at = line.indexOf(failed);
    if (at < 0) {
      if (line.contains(requested)) return std::nullopt;
      continue;
    }
    const QString reason = line.mid(at + failed.size());
    const qsizetype separator = reason.indexOf(QLatin1String(": "));
    return separator < 0 ? reason : reason.mid(separator + 2);
  }
  return std::nullopt;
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
  if (!written) platform_.log->note(QStringLiteral("Halvorn Backup: ejection diagnostic unavailable"));
}
