/*
 * Opens the lock file inside an already open library folder and locks it without waiting. An empty
 * result differs by function: from tryAcquire it means the lock is held elsewhere, from forLibrary
 * that there is no folder to lock.
 */
#include "backup/drive_lock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "foundation/durability.h"
#include "foundation/errors.h"
#include "foundation/library_folder.h"

std::optional<DriveLock> DriveLock::tryAcquire(const LibraryFolder& library, LockCall lock) {
  const std::string path = library.pathOf(fileName);
  // A pipe put in its place must not hold the open up.
  const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // O_EXCL tells whether this call created the file, so only its creator syncs it. On EEXIST the
  // second open takes the file that is there.
  UniqueFd fd(::openat(library.fd(), fileName, flags | O_CREAT | O_EXCL, 0666));
  const bool made = static_cast<bool>(fd);
  if (!fd && errno == EEXIST) fd.reset(::openat(library.fd(), fileName, flags));
  if (!fd) throwErrno(path);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) throwErrno(path);
  // A pipe can open under these flags, so the type is checked on the descriptor itself.
  if (!S_ISREG(st.st_mode)) throwErrno(EINVAL, path);
  // Like everything written on a drive, it stays once it is there.
  if (made) {
    Durability::syncFile(fd.get(), path);
    library.sync();
  }
  std::optional<HeldLock> held = HeldLock::take(std::move(fd), path, lock);
  if (!held) return std::nullopt;
  return DriveLock(std::move(*held));
}

std::optional<DriveLock> DriveLock::forLibrary(const std::string& path, const std::string& busy) {
  std::optional<LibraryFolder> library;
  try {
    library = LibraryFolder::open(path);
  } catch (const OSError& e) {
    if (e.number() == ENOENT || e.number() == ENOTDIR || e.number() == ELOOP) return std::nullopt;
    throw;
  }
  std::optional<DriveLock> lock = tryAcquire(*library);
  if (!lock) throw EngineError(busy);
  return lock;
}
