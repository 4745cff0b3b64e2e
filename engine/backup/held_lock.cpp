#include "backup/held_lock.h"

#include <cerrno>

#include "foundation/errors.h"

std::optional<HeldLock> HeldLock::take(UniqueFd fd, const std::string& path, LockCall lock) {
  int rc;
  do {
    rc = lock(fd.get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return HeldLock(std::move(fd));
  const int error = errno;
  fd.reset();
  if (error == EWOULDBLOCK) return std::nullopt;
  throwErrno(error, path);
}

// Closing alone is the usual unlock: the lock belongs to the open file, so it
// ends with the last descriptor, and an explicit LOCK_UN would also take it
// away from a child that inherited the descriptor and still runs.
void HeldLock::releaseFromChildren() {
  if (fd_) ::flock(fd_.get(), LOCK_UN);
  release();
}
