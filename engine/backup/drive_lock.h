// The drive's own lock: ".lock" in the library folder of a drive, held by
// every engine process that changes the library (a backup run or a restore
// test from its drive choice to its end, prune, and library copy on both
// drives), whatever data folder it runs with. "global.lock" serialises the
// engines of one data folder; two users, a sandboxed app or another
// XDG_DATA_HOME have folders of their own and meet only here.
//
// The file carries no data and is never removed: only the exclusive flock
// lock on it counts, and a lock file removed while held would let a second
// engine lock a new one beside it. It is no point, no document and no
// temporary, so the summary, the prune and the trust marker never see it;
// the library copy leaves it out of its comparison and locks the copy's own
// before the new library gets its name.
#pragma once

#include <optional>
#include <string>

#include "backup/held_lock.h"

class LibraryFolder;

class DriveLock : public HeldLock {
 public:
  static constexpr const char* fileName = ".lock";

  // Opens ".lock" in the open library folder (read-write, created with mode
  // 0666 before the file-creation mask, close-on-exec, never through a link)
  // and takes the exclusive lock without waiting. Absent only when another
  // process holds it; OSError naming the lock file when it cannot be opened
  // or is no regular file (EINVAL), or when the lock fails otherwise (see
  // HeldLock::take).
  static std::optional<DriveLock> tryAcquire(const LibraryFolder& library, LockCall lock = ::flock);
  // The lock of the library folder at path for an action that refuses to
  // wait: EngineError busy when another process holds it. Absent when no
  // folder is there (missing, or a link, through which no engine writes).
  static std::optional<DriveLock> forLibrary(const std::string& path, const std::string& busy);

 private:
  explicit DriveLock(HeldLock held) : HeldLock(std::move(held)) {}
};
