/*
 * Takes a run from its first folder to its exit code. execute() gets the lock, calls run() and
 * keeps a failure instead of handling it at once; then leftover processes are stopped, outcome()
 * turns the failure into a status and code, finish() clears the staging folder and writes the last
 * record, and the locks go last. A run that never got the lock writes no record. stateFolderErrno_
 * carries a refused write across these steps to stateFolderProblem().
 */
#include "backup/backup_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include "backup/exit_status.h"
#include "backup/folders.h"
#include "backup/global_lock.h"
#include "foundation/aside.h"
#include "foundation/descendants.h"
#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/random.h"
#include "foundation/settings.h"
#include "foundation/staging.h"

namespace {

// "Local cleanup incomplete: <kind> (errno <n or None>)".
std::string cleanupText(std::exception_ptr failure) {
  // Stays for a failure without an error number: a RuntimeFailure gives "RuntimeError (errno
  // None)", an OSError of EACCES "OSError (errno 13)".
  std::string number = "None";
  try {
    std::rethrow_exception(failure);
  } catch (const std::system_error& e) {
    number = std::to_string(knownErrno(e.code().value()));
  } catch (...) {
  }
  return "Local cleanup incomplete: " + describeError(failure).kind + " (errno " + number + ")";
}

}  // namespace

// Members are built in the order the class declares them: record_ reads state_ before it is moved
// into state, and run_ is handed runner before runner exists, so it may only keep a reference
// until then.
BackupEngine::BackupEngine(JSON cfg_, std::string state_, EnginePlatform& platform_,
                           std::exception_ptr unreadableSettings_)
    : record_(state_),
      cfg(std::move(cfg_)),
      state(std::move(state_)),
      platform(platform_),
      guards(state + "/cancel-" + record_.id(), platform_),
      run_(cfg, state, platform, record_, guards, runner),
      runner(run_.hooks()),
      unreadableSettings(std::move(unreadableSettings_)),
      removeStaging([](const std::string& path, const std::string& folder) {
        Files::setStagingTreeAside(path, folder);
      }) {}

std::string BackupEngine::describe(std::exception_ptr error) {
  return describeError(error).text;
}

std::optional<std::string> BackupEngine::stateFolderProblem() const {
  if (stateFolderErrno_ == 0) return std::nullopt;
  return "Cannot write to the state folder '" + state + "': " + OSError(stateFolderErrno_).what();
}

void BackupEngine::stateFolderRefused(int number) {
  stateFolderErrno_ = knownErrno(number);
  record_.holdWrites();
}

// --- The frame --------------------------------------------------------------

int BackupEngine::execute(bool audit) {
  ::umask(077);
  try {
    makeFolders(state);
  } catch (...) {
  }
  // Checked before the chmod, which would follow the link and change the mode of the folder behind
  // it.
  if (Settings::isLink(state)) return ExitStatus::failure;
  ::chmod(state.c_str(), 0700);
  ::mkdir(stateFile("logs").c_str(), 0777);

  std::optional<GlobalLock> lock;
  try {
    // No lock means another holder and ends as busy; an exception means that the lock could not be
    // tried and ends as failure.
    lock = GlobalLock::tryAcquire(platform, state);
  } catch (...) {
    return ExitStatus::failure;
  }
  if (!lock) return ExitStatus::busy;
  runner.locks = {lock->fd()};
  // A tool's daemon that leaves its session stays this process's descendant.
  Descendants::adopt();

  std::exception_ptr failure;
  try {
    run(audit);
  } catch (...) {
    failure = std::current_exception();
  }
  const bool leftBehind = stopLeftovers();
  // A tool left behind may still write into the pending point.
  if (failure && !runner.childLeftBehind && !leftBehind) removeUnpublished();
  // What follows is the end of the record, written in the room set aside.
  reserve_.release();
  const int code = finish(outcome(failure));

  // A process still running may hold the lock through the descriptor it inherited, so closing ours
  // would not free it.
  const bool takeFromChildren = runner.childLeftBehind || leftBehind;
  const auto letGo = [takeFromChildren](HeldLock& held) {
    if (takeFromChildren) {
      held.releaseFromChildren();
    } else {
      held.release();
    }
  };
  // The drive's lock goes first, so a run that then gets "global.lock" does not find the drive
  // still locked by this one.
  if (driveLock) letGo(*driveLock);
  letGo(*lock);
  driveLock.reset();
  runner.locks.clear();
  return code;
}

bool BackupEngine::stopLeftovers() {
  const Descendants::Stopped stopped = Descendants::stopAll(runner.timings.stopping);
  if (stopped.found == 0) return false;
  const std::string stageBefore = record_.text("stage");
  const std::string detailBefore = record_.text("detail");
  // With 3 found and 1 left behind the text is "Stopped 3 processes that tools left running; 1 did
  // not end".
  std::string detail = "Stopped " + std::to_string(stopped.found) +
                       (stopped.found == 1 ? " process" : " processes") +
                       " that tools left running";
  if (stopped.leftBehind > 0) detail += "; " + std::to_string(stopped.leftBehind) + " did not end";
  run_.event("Stopping leftover processes", detail);
  // The run's own last step stays its last word.
  run_.event(stageBefore, detailBefore);
  return stopped.leftBehind > 0;
}

int BackupEngine::outcome(std::exception_ptr failure) {
  if (!failure) return ExitStatus::success;
  try {
    std::rethrow_exception(failure);
  } catch (const Cancelled&) {
    record_.set("status", "cancelled");
    run_.event("Backup cancelled", "Previously published recovery points are preserved");
    return ExitStatus::cancelled;
  } catch (const Disconnected& e) {
    // A mount is known only once a drive was chosen: before that its absence skips the run.
    record_.set("status", guards.mount ? "disconnected" : "skipped");
    run_.event("Drive unavailable", e.message);
    return ExitStatus::driveUnavailable;
  } catch (const Busy& e) {
    record_.set("status", "busy");
    run_.event("Backup already running", e.message);
    return ExitStatus::busy;
  } catch (...) {
    // When the drive is gone, the failure (a path on it that no longer
    // exists, a copy onto it that failed) comes from losing it: say so.
    if (guards.mount) {
      try {
        guards.checkIdentity();
      } catch (const Disconnected&) {
        // The nested call gets a Disconnected, whose handler checks no drive again, so this goes
        // one level deep at most.
        return outcome(std::current_exception());
      }
    }
    record_.set("status", record_.hasComponents() ? "partial" : "failed");
    run_.event("Backup incomplete", describe(failure));
    return ExitStatus::failure;
  }
}

int BackupEngine::finish(int code) {
  if (run_.stage) {
    try {
      removeStaging(*run_.stage, state);
      record_.set("stagingCleanup", "removed");
    } catch (...) {
      const std::string text = cleanupText(std::current_exception());
      record_.set("cleanupError", text);
      record_.set("detail", record_.text("detail") + "; " + text);
      // Only a success is turned into a partial result; a failed or cancelled run keeps its own
      // status and code.
      if (code == ExitStatus::success) {
        record_.set("status", "partial");
        record_.set("stage", "Local cleanup incomplete");
        code = ExitStatus::failure;
      }
    }
  }
  ::unlink(guards.cancelMarker().c_str());

  record_.set("finished", engineNow());
  record_.set("canCancel", false);
  run_.event(record_.text("stage"), record_.text("detail"));
  // event() may set canCancel anew, so it is cleared once more before the final write.
  record_.set("canCancel", false);
  // A staged copy that filled the state folder's file system leaves no room
  // for the record that says so: the staging folder set aside goes now, not
  // after the run.
  const int unwritten = record_.writeFinal([this] { Aside::removeAll(state); });
  if (stateFolderErrno_ == 0) stateFolderErrno_ = unwritten;
  if (run_.observer.recordFinal) run_.observer.recordFinal(run_);
  return code;
}
