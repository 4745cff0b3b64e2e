// Removal of one recovery point folder, relative to open folders so that no
// link on the way can lead the removal anywhere else.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "backup/retention.h"
#include "backup/retention_flags.h"
#include "foundation/errors.h"
#include "foundation/fd.h"

namespace Retention {
namespace {

constexpr const char* unsafeRemoval = "Unsafe recovery point path; nothing more was removed";

// The folder name in dirfd, not following a link. A missing folder, a
// non-folder and a link are an unsafe path; other failures are the OSError.
UniqueFd openPointFolder(int dirfd, const char* name, const std::string& path) {
  UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd) return fd;
  if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) throw EngineError(unsafeRemoval);
  throwErrno(path);
}

// The names in the open folder fd (not consumed), "." and ".." left out.
std::vector<std::string> namesIn(int fd, const std::string& path) {
  UniqueFd listing(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing) throwErrno(path);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listing.get()), ::closedir);
  if (!dir) throwErrno(path);
  listing.release();
  std::vector<std::string> names;
  errno = 0;
  while (dirent* e = ::readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  if (errno != 0) throwErrno(path);
  return names;
}

// Removes everything inside the open folder fd, depth first. The
// user-immutable flag of an entry (not a link) that this user owns is
// cleared before the entry is removed.
void removeContents(int fd, const std::string& path) {
  const uid_t user = ::getuid();
  for (const auto& name : namesIn(fd, path)) {
    const std::string child = path + "/" + name;
    struct stat st;
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      throwErrno(child);
    }
    if (!S_ISLNK(st.st_mode) && st.st_uid == user) clearUserImmutable(fd, name.c_str(), st);
    if (S_ISDIR(st.st_mode)) {
      UniqueFd sub(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub) throwErrno(child);
      removeContents(sub.get(), child);
      if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) throwErrno(child);
    } else if (::unlinkat(fd, name.c_str(), 0) != 0) {
      throwErrno(child);
    }
  }
}

}  // namespace

void removePoint(const std::string& library, const std::string& id) {
  if (id.empty() || id[0] == '.' || id.find('/') != std::string::npos ||
      id.find('\0') != std::string::npos)
    throw EngineError(unsafeRemoval);
  UniqueFd libraryFd(::open(library.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!libraryFd) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) throw EngineError(unsafeRemoval);
    throwErrno(library);
  }
  const std::string pointsPath = library + "/Points";
  UniqueFd pointsFd = openPointFolder(libraryFd.get(), "Points", pointsPath);
  const std::string path = pointsPath + "/" + id;
  UniqueFd pointFd = openPointFolder(pointsFd.get(), id.c_str(), path);
  removeContents(pointFd.get(), path);
  pointFd.reset();
  if (::unlinkat(pointsFd.get(), id.c_str(), AT_REMOVEDIR) != 0) throwErrno(path);
}

}  // namespace Retention
