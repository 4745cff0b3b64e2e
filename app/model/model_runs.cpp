// Long runs: starting a backup or restore test, the handling of its end (the
// chained restore test and the automatic-ejection decision), cancelling, and
// the live progress of a running one.
#include "backup_model.h"

#include "platform/posix_files.h"
#include "state_files.h"

#include <QPointer>

#include <cerrno>
#include <cstring>

namespace {

// The engine's action that runs a `kind`.
QString engineAction(RunKind kind) {
  return kind == RunKind::test ? QStringLiteral("audit") : QStringLiteral("run");
}

}  // namespace

void BackupModel::start(RunKind kind, bool chained) {
  const ContentBatch batch(content_);
  if (isRunning()) return;
  if (!chained) {
    const std::optional<QString> uuid = connectedTrustedUUID();
    if (uuid && !markedUUIDs().contains(*uuid)) {
      launching.set(true);
      QPointer<BackupModel> self(this);
      ensureMarked(*uuid, [self, kind](bool ok, const std::optional<QString>& failure) {
        if (!self) return;
        self->launching.set(false);
        if (ok) {
          self->start(kind, false);
          return;
        }
        self->error.set(RunFollower::markFailed(failure));
      });
      return;
    }
  }
  launch(kind, chained);
}

void BackupModel::launch(RunKind kind, bool chained) {
  error.set(std::nullopt);
  ejectMessage.set(std::nullopt);
  launching.set(true);
  currentAction.set(kind);
  QString launchError;
  QProcess* child = engine_.startLong(
      {engineAction(kind)},
      [this, kind, chained](int exit, qint64 pid, const QString& errorLine) {
        runEnded(kind, chained, exit, pid, errorLine);
      },
      &launchError);
  if (!child) {
    launching.set(false);
    error.set(launchError);
    return;
  }
  runFollower_.launched(child->processId(), kind);
}

// The final record of a run followed has been read: shows its outcome once
// and asks for the drive list again.
void BackupModel::runRecordEnded(const RunStatus& record) {
  const std::optional<QString> outcome = runFollower_.showOutcome(record, isTest(record), error());
  // The drive cards show when the drive was last backed up.
  refreshDrives();
  if (outcome) error.set(outcome);
}

void BackupModel::runEnded(RunKind kind, bool chained, int exit, qint64 pid,
                           const QString& errorLine) {
  const ContentBatch batch(content_);
  runFollower_.exited(pid);
  launching.set(false);
  // Shows the child's outcome, as for every run followed.
  refresh();
  RunFollower::Exit ended;
  ended.kind = kind;
  ended.chained = chained;
  ended.status = exit;
  ended.matched = run() && run()->pid == pid;
  ended.record = run() ? run()->status : QStringLiteral("unknown");
  ended.automaticEject = platform_.defaults->boolValue(QStringLiteral("automaticEject"), false);
  ended.testAfterBackup = platform_.defaults->boolValue(QStringLiteral("testAfterBackup"), true);
  ended.usbConnected = usbConnected();
  ended.errorLine = errorLine;
  const RunFollower::AfterExit after = RunFollower::afterExit(ended);
  if (after.exitError) error.set(after.exitError);
  for (const QString& line : after.lines) logEjection(line);
  switch (after.next) {
    case RunFollower::AfterExit::Next::restoreTest:
      start(RunKind::test, true);
      break;
    case RunFollower::AfterExit::Next::eject:
      ejectUSB();
      break;
    case RunFollower::AfterExit::Next::nothing:
      break;
  }
  if (after.error) error.set(after.error);
}

void BackupModel::cancel() {
  if (!run() || run()->state != RunStatus::State::running) return;
  // The run id names the file: only as one plain file name inside the state
  // folder, so a damaged record cannot make the app write anywhere else.
  const QString name = QStringLiteral("cancel-") + run()->runID;
  int failure = EINVAL;
  if (isPlainFileName(name)) {
    errno = 0;
    if (PosixFiles::writeAtomically(state_ + QLatin1Char('/') + name, QByteArray(), 0600)) {
      error.set(RunFollower::cancelRequested);
      return;
    }
    failure = errno != 0 ? errno : EIO;
  }
  error.set(QStringLiteral("The cancel request “%1” couldn't be saved: %2.")
                .arg(name, QString::fromLocal8Bit(std::strerror(failure))));
}

std::optional<RunProgress> BackupModel::progress() const {
  return runProgress(run(), componentNames(), events(), runFollower_.launchedKind(run()));
}
