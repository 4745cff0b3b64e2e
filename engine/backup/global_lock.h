// "global.lock": the exclusive, non-blocking advisory lock that serialises
// every engine process that changes a drive (backup runs, restore tests,
// prune, library copy, ejection). It is a flock lock, so it belongs to the
// open file: children that inherit the descriptor keep it held after this
// process has closed its own copy.
#pragma once

#include <sys/file.h>

#include <optional>
#include <string>

class EnginePlatform;

class GlobalLock {
 public:
  static constexpr const char* fileName = "global.lock";

  // The engine's lock: "global.lock" in the folder the platform names for the
  // state folder (the per-user default state folder, whatever state is),
  // made with its parents when missing. As tryAcquire(folder) below.
  static std::optional<GlobalLock> tryAcquire(EnginePlatform& platform, const std::string& state);

  // Opens folder + "/global.lock" (read-write, appending, created with mode
  // 0666 before the file-creation mask, close-on-exec) and takes the
  // exclusive lock without waiting. Absent only when another process holds
  // it (EWOULDBLOCK); OSError (with the path) when the file cannot be opened
  // or the lock fails otherwise (a file system without locks: ENOLCK,
  // EINVAL...). lock stands in for flock(2) in tests.
  using LockCall = int (*)(int fd, int operation);
  static std::optional<GlobalLock> tryAcquire(const std::string& folder, LockCall lock = ::flock);

  GlobalLock(GlobalLock&& other) noexcept;
  GlobalLock& operator=(GlobalLock&& other) noexcept;
  GlobalLock(const GlobalLock&) = delete;
  GlobalLock& operator=(const GlobalLock&) = delete;
  // Closes this process's descriptor; the lock ends with the last descriptor
  // of the open file (a running child that inherited it keeps it held).
  ~GlobalLock();

  // The locked descriptor (close-on-exec; the run's runner passes it on).
  int fd() const { return fd_; }
  // Closes now, as the destructor does.
  void release();
  // Unlocks the open file itself, then closes: the lock ends at once, also
  // for children that inherited the descriptor (one left behind, stuck in
  // the kernel, would otherwise hold it until it ends).
  void releaseFromChildren();

 private:
  explicit GlobalLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};
