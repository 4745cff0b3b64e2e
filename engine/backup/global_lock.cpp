#include "backup/global_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "backup/folders.h"
#include "foundation/errors.h"
#include "foundation/platform.h"

std::optional<GlobalLock> GlobalLock::tryAcquire(EnginePlatform& platform,
                                                 const std::string& state) {
  const std::string folder = platform.lockDirectory(state);
  try {
    makeFolders(folder);
  } catch (const OSError&) {
    // A folder that cannot be made shows as a lock file that cannot be opened.
  }
  return tryAcquire(folder);
}

std::optional<GlobalLock> GlobalLock::tryAcquire(const std::string& folder, LockCall lock) {
  const std::string path = folder + "/" + fileName;
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throwErrno(path);
  int rc;
  do {
    rc = lock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return std::nullopt;
    throwErrno(error, path);
  }
  return GlobalLock(fd);
}

GlobalLock::GlobalLock(GlobalLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

GlobalLock& GlobalLock::operator=(GlobalLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

GlobalLock::~GlobalLock() {
  release();
}

// Closing is the unlock: the lock belongs to the open file, so it ends with
// the last descriptor. An explicit LOCK_UN would also take it away from a
// child that inherited the descriptor and still runs.
void GlobalLock::release() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

void GlobalLock::releaseFromChildren() {
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
  release();
}
