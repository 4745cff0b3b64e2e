#include "run_follower.h"

#include "engine_outcome.h"
#include "exit_status.h"

namespace {

using State = RunStatus::State;

QString yesNo(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A record's text as a sentence of a message.
QString sentence(const QString& text) {
  return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
}

// The automatic-ejection decision after a run that ended `successful`.
void autoEject(const RunFollower::Exit& exit, bool successful, RunFollower::AfterExit& after) {
  if (!exit.automaticEject) {
    after.lines << QStringLiteral("Automatic ejection disabled.");
    return;
  }
  if (exit.status == ExitStatus::success && exit.matched && successful) {
    after.lines << QStringLiteral("Automatic ejection approved.");
    after.next = RunFollower::AfterExit::Next::eject;
    return;
  }
  after.lines << QStringLiteral("Automatic ejection withheld: completion validation failed.");
  after.error = QStringLiteral("Automatic ejection withheld. Check backup status before ejecting.");
}

// What the user is told of a restore test after a backup that did not end
// "verified", beside its own outcome. A test that found no drive keeps its
// "didn't run" and one whose drive went away is shown by the record itself:
// neither failed. The drive is said to stay only when it would have been
// ejected and is still there: with ejection off nothing was held back.
std::optional<QString> chainedTestNotPassed(const RunFollower::Exit& exit) {
  if (exit.recordState() == State::skipped || exit.recordState() == State::disconnected)
    return std::nullopt;
  return QStringLiteral("The restore test after the backup did not pass") +
         (exit.automaticEject && exit.usbConnected
              ? QStringLiteral(", so the drive was not ejected")
              : QString()) +
         QStringLiteral(". Check the activity log.");
}

}  // namespace

const QString RunFollower::cancelRequested =
    QStringLiteral("Cancellation requested. Waiting for the current operation to stop safely.");

std::optional<RunKind> RunFollower::launchedKind(const std::optional<RunStatus>& run) const {
  if (run && isChilds(*run)) return child_->kind;
  return std::nullopt;
}

std::optional<RunStatus> RunFollower::endedRun(const std::optional<RunStatus>& run,
                                               const QList<RunStatus>& history) const {
  if (!run) return std::nullopt;
  if (run->state != State::running) {
    if (run->runID != shown_ && (run->runID == followed_ || isChilds(*run))) return run;
    return std::nullopt;
  }
  // The run followed ended and the next one started between two reads.
  if (!followed_ || *followed_ == run->runID) return std::nullopt;
  for (const RunStatus& record : history)
    if (record.runID == *followed_) return record;
  return std::nullopt;
}

void RunFollower::follow(const std::optional<RunStatus>& run) {
  if (run && run->state == State::running) followed_ = run->runID;
}

bool RunFollower::finishing(bool launching, const std::optional<RunStatus>& run) const {
  return launching && child_ && !child_->exited && run && isChilds(*run) &&
         run->state != State::running;
}

std::optional<QString> RunFollower::showOutcome(const RunStatus& run, bool test,
                                                const std::optional<QString>& shown) {
  shown_ = run.runID;
  if (followed_ == run.runID) followed_.reset();
  if (run.state == State::skipped) {
    const QString reason = sentence(run.detail.isEmpty() ? run.stage : run.detail);
    return (test ? QStringLiteral("The restore test didn't run. ")
                 : QStringLiteral("Nothing was backed up. ")) +
           reason;
  }
  if (run.state == State::cancelled)
    return test ? QStringLiteral("Restore test cancelled. Your recovery points are unchanged.")
                : QStringLiteral("Backup cancelled. Earlier recovery points are unchanged.");
  if (shown == cancelRequested)
    return test ? QStringLiteral("The restore test ended before the cancel request reached it.")
                : QStringLiteral("The backup ended before the cancel request reached it.");
  return std::nullopt;
}

RunFollower::AfterExit RunFollower::afterExit(const Exit& exit) {
  AfterExit after;
  const State record = exit.recordState();
  const bool test = exit.kind == RunKind::test;
  bool noRecord = false;
  if (exit.status == ExitStatus::busy) {
    after.exitError = QStringLiteral("Another backup is already running.");
  } else if (exit.status != ExitStatus::success && record == State::running) {
    after.exitError = QStringLiteral("The backup stopped unexpectedly. Check the activity log.");
  } else if (exit.status != ExitStatus::success && !exit.matched) {
    // It ended without a record of its own (the state folder could take
    // none), so the record in view is an earlier run's: say this one failed.
    after.exitError = couldNotRun(test, exit.status, exit.errorLine);
    noRecord = true;
  }

  if (!test) {
    after.lines
        << QStringLiteral(
               "Backup exited: %1; PID matched: %2; status: %3; auto eject: %4; USB mounted: %5")
               .arg(exit.status)
               .arg(yesNo(exit.matched), exit.record, yesNo(exit.automaticEject),
                    yesNo(exit.usbConnected));
    // A backup that found no drive to use has nothing to eject.
    if (exit.matched && record == State::skipped) return after;
    // One the user cancelled keeps its outcome in view; the drive stays.
    if (exit.matched && record == State::cancelled) {
      after.lines << (exit.automaticEject
                          ? QStringLiteral("Automatic ejection withheld: backup was cancelled.")
                          : QStringLiteral("Automatic ejection disabled."));
      return after;
    }
    if (exit.status == ExitStatus::success && exit.matched && record == State::completed &&
        exit.testAfterBackup) {
      after.lines << QStringLiteral(
          "New recovery point published; restore test runs before any ejection.");
      after.next = AfterExit::Next::restoreTest;
      return after;
    }
    autoEject(exit, record == State::completed || record == State::unchanged, after);
  } else if (exit.chained) {
    after.lines << QStringLiteral("Restore test after backup exited: %1; status: %2")
                       .arg(exit.status)
                       .arg(exit.record);
    if (record == State::verified) {
      autoEject(exit, true, after);
    } else if (record == State::cancelled) {
      // The user stopped the test: its outcome message stays.
      after.lines << QStringLiteral(
          "Automatic ejection withheld: restore test after backup was cancelled.");
    } else {
      after.lines << QStringLiteral(
          "Automatic ejection withheld: restore test after backup did not pass.");
      after.error = chainedTestNotPassed(exit);
    }
  }
  // Why it could not run says more than that the ejection was withheld.
  if (noRecord) after.error.reset();
  return after;
}

QString RunFollower::markFailed(const std::optional<QString>& failure) {
  return QStringLiteral("Couldn't add the trust marker: ") +
         sentence(
             failure.value_or(QStringLiteral("The trust marker couldn't be added to the drive"))) +
         QStringLiteral(
             " Nothing was started. Check that the drive is unlocked and writable, then try "
             "again.");
}
