#include "foundation/durability.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/errors.h"

namespace Durability {
namespace {

Observer& observer() {
  static Observer current;
  return current;
}

// Asks the observer; an error it names becomes errno and a failed call.
bool allowed(Call call, const std::string& path, const std::string& from = {}) {
  if (!observer()) return true;
  const int injected = observer()(call, path, from);
  if (injected == 0) return true;
  errno = injected;
  return false;
}

int fullSync(int fd) {
#ifdef F_FULLFSYNC
  // Only F_FULLFSYNC asks the drive to write its cache out; a file system
  // that does not support it falls back to fsync.
  if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  return ::fsync(fd);
}

}  // namespace

void setObserver(Observer next) {
  observer() = std::move(next);
}

void syncFile(int fd, const std::string& path) {
  if (!allowed(Call::syncFile, path) || fullSync(fd) != 0) throwErrno(path);
}

void syncFolder(int fd, const std::string& path) {
  if (!allowed(Call::syncFolder, path) || fullSync(fd) != 0) throwErrno(path);
}

void syncFileSystem(int fd, const std::string& path) {
  if (!allowed(Call::syncFileSystem, path)) throwErrno(path);
#ifdef __linux__
  if (::syncfs(fd) != 0) throwErrno(path);
#else
  // sync() reports nothing; the full fsync that follows waits for the
  // drive's cache and reports what it can.
  ::sync();
  if (fullSync(fd) != 0) throwErrno(path);
#endif
}

void rename(int fromFolder, const std::string& from, int toFolder, const std::string& to,
            const std::string& path, const std::string& fromPath) {
  if (!allowed(Call::rename, path, fromPath) ||
      ::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) != 0)
    throwErrno(path);
}

}  // namespace Durability
