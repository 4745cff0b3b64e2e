// Long runs: starting a backup or restore test, the handling of its end (the
// chained restore test and the automatic-ejection decision), cancelling, and
// the live progress of a running one.
#include "backup_model.h"

#include "platform/posix_files.h"
#include "state_files.h"

#include <cerrno>
#include <cstring>

namespace {

QString yesNo(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

const QString cancelRequested =
    QStringLiteral("Cancellation requested. Waiting for the current operation to stop safely.");

// A record's text as a sentence of a message.
QString sentence(const QString& text) {
  return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
}

}  // namespace

void BackupModel::start(const QString& action, bool chained) {
  const ContentBatch batch(*this);
  if (isRunning()) return;
  if (!chained) {
    const std::optional<QString> uuid = connectedTrustedUUID();
    if (uuid && !markedUUIDs().contains(*uuid)) {
      setLaunching(true);
      QPointer<BackupModel> self(this);
      ensureMarked(*uuid, [self, action](bool ok, const std::optional<QString>& failure) {
        if (!self) return;
        self->setLaunching(false);
        if (ok) {
          self->start(action, false);
          return;
        }
        QString reason = failure.value_or(QStringLiteral("The trust marker couldn't be added to the drive"));
        if (!reason.endsWith(QLatin1Char('.'))) reason += QLatin1Char('.');
        self->setError(QStringLiteral("Couldn't add the trust marker: ") + reason +
                       QStringLiteral(" Nothing was started. Check that the drive is unlocked and "
                                      "writable, then try again."));
      });
      return;
    }
  }
  launch(action, chained);
}

void BackupModel::launch(const QString& action, bool chained) {
  setError(std::nullopt);
  setEjectMessage(std::nullopt);
  setLaunching(true);
  setCurrentAction(action);
  QString launchError;
  QProcess* child = startLongAction(
      engineCommand(engineArguments(resource_, state_, {action})), this,
      [this, action, chained](int exit, qint64 pid) { runEnded(action, chained, exit, pid); },
      &launchError);
  if (!child) {
    setLaunching(false);
    setError(launchError);
    return;
  }
  process_ = child;
  runChild_ = RunChild{child->processId(), action};
}

void BackupModel::runRecordEnded() {
  runChild_->outcomeShown = true;
  // The drive cards show when the drive was last backed up.
  refreshDrives();
  const bool test = runChild_->action == QLatin1String("audit");
  const QString& status = run_->status;
  if (status == QLatin1String("skipped")) {
    const QString reason = sentence(run_->detail.isEmpty() ? run_->stage : run_->detail);
    setError((test ? QStringLiteral("The restore test didn't run. ") : QStringLiteral("Nothing was backed up. ")) +
             reason);
  } else if (status == QLatin1String("cancelled")) {
    setError(test ? QStringLiteral("Restore test cancelled. Your recovery points are unchanged.")
                  : QStringLiteral("Backup cancelled. Earlier recovery points are unchanged."));
  } else if (error_ == cancelRequested) {
    setError(test ? QStringLiteral("The restore test ended before the cancel request reached it.")
                  : QStringLiteral("The backup ended before the cancel request reached it."));
  }
}

void BackupModel::runEnded(const QString& action, bool chained, int exit, qint64 pid) {
  const ContentBatch batch(*this);
  if (runChild_ && runChild_->pid == pid) runChild_->exited = true;
  setLaunching(false);
  refresh();
  if (runChild_ && runChild_->pid == pid && !runChild_->outcomeShown && run_ && run_->pid == pid &&
      run_->status != QLatin1String("running"))
    runRecordEnded();
  if (exit == 75) {
    setError(QStringLiteral("Another backup is already running."));
  } else if (exit != 0 && run_ && run_->status == QLatin1String("running")) {
    setError(QStringLiteral("The backup stopped unexpectedly. Check the activity log."));
  }
  const bool matched = run_ && run_->pid == pid;
  const QString status = run_ ? run_->status : QStringLiteral("unknown");

  if (action == QLatin1String("run")) {
    logEjection(QStringLiteral("Backup exited: %1; PID matched: %2; status: %3; auto eject: %4; USB mounted: %5")
                    .arg(exit)
                    .arg(yesNo(matched), status,
                         yesNo(platform_.defaults->boolValue(QStringLiteral("automaticEject"), false)),
                         yesNo(usbConnected_)));
    // A backup that found no drive to use has nothing to eject.
    if (matched && status == QLatin1String("skipped")) return;
    // One the user cancelled keeps its outcome in view; the drive stays.
    if (matched && status == QLatin1String("cancelled")) {
      logEjection(platform_.defaults->boolValue(QStringLiteral("automaticEject"), false)
                      ? QStringLiteral("Automatic ejection withheld: backup was cancelled.")
                      : QStringLiteral("Automatic ejection disabled."));
      return;
    }
    if (exit == 0 && matched && status == QLatin1String("completed") &&
        platform_.defaults->boolValue(QStringLiteral("testAfterBackup"), true)) {
      logEjection(QStringLiteral("New recovery point published; restore test runs before any ejection."));
      start(QStringLiteral("audit"), true);
      return;
    }
    autoEject(exit, matched,
              status == QLatin1String("completed") || status == QLatin1String("unchanged"));
  } else if (action == QLatin1String("audit") && chained) {
    logEjection(QStringLiteral("Restore test after backup exited: %1; status: %2").arg(exit).arg(status));
    if (status == QLatin1String("verified")) {
      autoEject(exit, matched, true);
      return;
    }
    if (status == QLatin1String("cancelled")) {
      // The user stopped the test: its outcome message stays.
      logEjection(QStringLiteral("Automatic ejection withheld: restore test after backup was cancelled."));
      return;
    }
    logEjection(QStringLiteral("Automatic ejection withheld: restore test after backup did not pass."));
    setError(QStringLiteral("The restore test after the backup did not pass, so the drive was not "
                            "ejected. Check the activity log."));
  }
}

void BackupModel::autoEject(int exit, bool matched, bool successful) {
  if (!platform_.defaults->boolValue(QStringLiteral("automaticEject"), false)) {
    logEjection(QStringLiteral("Automatic ejection disabled."));
    return;
  }
  if (exit == 0 && matched && successful) {
    logEjection(QStringLiteral("Automatic ejection approved."));
    ejectUSB();
    return;
  }
  logEjection(QStringLiteral("Automatic ejection withheld: completion validation failed."));
  setError(QStringLiteral("Automatic ejection withheld. Check backup status before ejecting."));
}

void BackupModel::cancel() {
  if (!run_ || run_->status != QLatin1String("running")) return;
  // The run id names the file: only as one plain file name inside the state
  // folder, so a damaged record cannot make the app write anywhere else.
  const QString name = QStringLiteral("cancel-") + run_->runID;
  int failure = EINVAL;
  if (isPlainFileName(name)) {
    errno = 0;
    if (PosixFiles::writeAtomically(state_ + QLatin1Char('/') + name, QByteArray(), 0600)) {
      setError(cancelRequested);
      return;
    }
    failure = errno != 0 ? errno : EIO;
  }
  setError(QStringLiteral("The cancel request “%1” couldn't be saved: %2.")
               .arg(name, QString::fromLocal8Bit(std::strerror(failure))));
}

std::optional<RunProgress> BackupModel::progress() const {
  return runProgress(run_, componentNames(), events_, currentAction_);
}
