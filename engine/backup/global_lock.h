// "global.lock": the exclusive, non-blocking advisory lock that serialises
// every engine process of one user's data folder that changes a drive (backup
// runs, restore tests, prune, library copy, ejection). Engines of other data
// folders meet at the drive's own lock instead (DriveLock).
#pragma once

#include <optional>
#include <string>

#include "backup/held_lock.h"

class EnginePlatform;

class GlobalLock : public HeldLock {
 public:
  static constexpr const char* fileName = "global.lock";

  // The engine's lock: "global.lock" in the folder the platform names for the
  // state folder (the per-user default state folder, whatever state is),
  // made with its parents when missing. As tryAcquire(folder) below.
  static std::optional<GlobalLock> tryAcquire(EnginePlatform& platform, const std::string& state);

  // Opens folder + "/global.lock" (read-write, appending, created with mode
  // 0666 before the file-creation mask, close-on-exec) and takes the
  // exclusive lock without waiting. Absent only when another process holds
  // it; OSError (with the path) when the file cannot be opened or the lock
  // fails otherwise (see HeldLock::take).
  static std::optional<GlobalLock> tryAcquire(const std::string& folder, LockCall lock = ::flock);

 private:
  explicit GlobalLock(HeldLock held) : HeldLock(std::move(held)) {}
};
