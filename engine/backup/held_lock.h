// An exclusive advisory lock held on an open file or folder: the flock lock
// that keeps two engine processes from changing the same thing at once. It
// belongs to the open file, so children that inherit the descriptor keep it
// held after this process has closed its own copy, and it ends with the last
// descriptor (a process that dies lets go of it).
#pragma once

#include <sys/file.h>

#include <optional>
#include <string>

#include "foundation/fd.h"

class HeldLock {
 public:
  // Stands in for flock(2) in tests.
  using LockCall = int (*)(int fd, int operation);

  // Takes the exclusive lock on fd without waiting. Absent when another
  // process holds it (EWOULDBLOCK); OSError naming path when the lock fails
  // otherwise (a file system without locks: ENOLCK, EINVAL...). fd is closed
  // unless the lock is taken.
  static std::optional<HeldLock> take(UniqueFd fd, const std::string& path,
                                      LockCall lock = ::flock);

  HeldLock(HeldLock&& other) noexcept = default;
  HeldLock& operator=(HeldLock&& other) noexcept = default;
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  // Closes this process's descriptor; the lock ends with the last descriptor
  // of the open file (a running child that inherited it keeps it held).
  ~HeldLock() = default;

  // The locked descriptor (close-on-exec; the run's runner passes it on).
  int fd() const { return fd_.get(); }
  // Closes now, as the destructor does.
  void release() { fd_.reset(); }
  // Unlocks the open file itself, then closes: the lock ends at once, also
  // for children that inherited the descriptor (one left behind, stuck in
  // the kernel, would otherwise hold it until it ends).
  void releaseFromChildren();

 private:
  explicit HeldLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};
