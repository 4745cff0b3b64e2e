/*
 * Takes the lock in two steps: one overload finds and makes the folder, the other opens the lock
 * file there and hands its descriptor to HeldLock.
 */
#include "backup/global_lock.h"

#include <fcntl.h>

#include "backup/folders.h"
#include "foundation/errors.h"
#include "foundation/platform/platform.h"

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
  // There is no O_TRUNC because the file is opened before the lock is held, possibly while another
  // process holds it.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!fd) throwErrno(path);
  std::optional<HeldLock> held = HeldLock::take(std::move(fd), path, lock);
  if (!held) return std::nullopt;
  return GlobalLock(std::move(*held));
}
