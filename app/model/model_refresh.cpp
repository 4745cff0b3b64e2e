// The once-a-second refresh of the state folder and the handling of mounts.
#include "backup_model.h"

#include "display_format.h"
#include "platform/posix_files.h"
#include "state_files.h"

#include <QFileInfo>
#include <algorithm>

namespace {

constexpr int historyLimit = 100;

// A "running" record whose engine is gone is shown, in memory only, as
// interrupted; the file is the engine's to repair.
RunStatus interrupted(RunStatus record) {
  record.setStatus(QStringLiteral("interrupted"));
  record.stage = QStringLiteral("Previous run was interrupted");
  record.detail = QStringLiteral(
      "No successful completion was recorded. Previous published backups are retained.");
  record.canCancel = false;
  return record;
}

QString activityText(const QList<LogEvent>& events) {
  QStringList lines;
  lines.reserve(events.size());
  for (const LogEvent& e : events)
    lines.append(Format::clockWithSeconds(e.time) + QStringLiteral("  ") + e.stage +
                 QStringLiteral("  ") + e.detail);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

void BackupModel::refresh() {
  const ContentBatch batch(content_);
  refreshUSB();
  nowSeconds.set(platform_.clock->now());
  runClock_.refreshed(platform_.clock->monotonic());
  refreshRunRecord();
  seeRunningRun();
  refreshHistory();
  // A run's end is shown as soon as its final record is in, whoever started
  // it (for a run this app launched, often well before its engine exits). The
  // events read so far are still that run's, which tell a test from a backup.
  if (const std::optional<RunStatus> ended = runFollower_.endedRun(run(), history()))
    runRecordEnded(*ended);
  runFollower_.follow(run());
  refreshEventLog();
}

void BackupModel::refreshRunRecord() {
  const QString path = state_ + QStringLiteral("/status.json");
  const auto bytes = PosixFiles::readRegular(path, maxRecordBytes);
  if (!bytes) return;
  std::optional<RunStatus> record = RunStatus::decode(*bytes);
  if (!record) return;
  if (record->state == RunStatus::State::running) {
    // The engine rewrites the record as it goes: its writer was alive then.
    const QDateTime modified = QFileInfo(path).lastModified();
    const double written =
        modified.isValid() ? double(modified.toMSecsSinceEpoch()) / 1000.0 : record->started;
    if (!platform_.processes->alive(record->pid, record->started,
                                    std::max(record->started, written)))
      record = interrupted(std::move(*record));
  }
  run.set(record);
}

// Tells the run clock whether a run is running, for elapsed().
void BackupModel::seeRunningRun() {
  if (!run() || run()->state != RunStatus::State::running) {
    runClock_.stopped();
    return;
  }
  runClock_.running(run()->runID, nowSeconds() - run()->started);
}

void BackupModel::refreshHistory() {
  // "status.json" is the engine's last written record: once it has ended, it
  // is the newest, whatever the clock said when it was written.
  HistoryReader::Written written{nowSeconds(), std::nullopt};
  if (run() && run()->state != RunStatus::State::running &&
      run()->state != RunStatus::State::interrupted)
    written.last = run()->runID;
  history.set(historyReader_.newest(state_ + QStringLiteral("/history"), historyLimit, written));
}

void BackupModel::refreshEventLog() {
  // The run id names the log file: only a plain file name may do that, so a
  // damaged record cannot point the read outside "logs".
  if (!run() || !isPlainFileName(run()->runID)) return;
  const auto read = eventLogTail_.read(state_ + QStringLiteral("/logs/") + run()->runID +
                                       QStringLiteral(".jsonl"));
  if (!read) return;
  events.set(*read);
  activity.set(activityText(*read));
}

// A volume was mounted at `mountPath`: starts a backup when automatic
// backups are on, nothing runs and the volume is a trusted drive.
void BackupModel::handleMount(const QString& mountPath) {
  if (!platform_.defaults->boolValue(QStringLiteral("automaticBackups"), false) || isRunning())
    return;
  const QSet<QString> trusted = trustedUUIDs();
  const std::optional<QString> uuid = platform_.volumes->uuid(mountPath);
  if (!uuid || uuid->isEmpty()) return;
  if (trusted.contains(uuid->toUpper())) startBackup();
}

// Automatic backup for the volumes mounted at launch.
void BackupModel::startForMountedVolumes() {
  if (!platform_.defaults->boolValue(QStringLiteral("automaticBackups"), false)) return;
  for (const MountedVolume& volume : platform_.volumes->mountedVolumes()) {
    // Read again for each volume: a start sets `launching`, so later volumes
    // start nothing more unless that launch failed at once.
    if (!platform_.defaults->boolValue(QStringLiteral("automaticBackups"), false) || isRunning())
      continue;
    if (volume.uuid.isEmpty()) continue;
    if (trustedUUIDs().contains(volume.uuid.toUpper())) startBackup();
  }
}
