// Removal of one recovery point folder, relative to open folders so that no
// link on the way can lead the removal anywhere else.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "backup/retention.h"
#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/file_metadata.h"
#include "foundation/folder_names.h"

namespace Retention {
namespace {

constexpr const char* unsafeRemoval = "Unsafe recovery point path; nothing more was removed";

// The folder name in dirfd, not following a link (in its last component). A
// missing folder, a non-folder and a link are an unsafe path; other failures
// are the OSError.
UniqueFd openPointFolder(int dirfd, const char* name, const std::string& path) {
  UniqueFd fd(openFolderAt(dirfd, name));
  if (fd) return fd;
  if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) throw EngineError(unsafeRemoval);
  throwErrno(path);
}

// Removes everything inside the open folder fd, depth first. The
// user-immutable flag of an entry (not a link) that this user owns is
// cleared before the entry is removed.
void removeContents(int fd, const std::string& path) {
  std::string arena;
  std::vector<FolderName> names;
  if (!readFolderNames(fd, arena, names)) throwErrno(path);
  const uid_t user = ::getuid();
  for (const FolderName& entry : names) {
    const char* name = entry.in(arena);
    const std::string child = joinPath(path, name);
    FileMetadata::Status status;
    if (!FileMetadata::statusAt(fd, name, status)) {
      if (errno == ENOENT) continue;
      throwErrno(child);
    }
    if (!S_ISLNK(status.mode) && status.uid == user && status.userImmutable())
      FileMetadata::setUserImmutable(fd, name, false, child, &status);
    if (S_ISDIR(status.mode)) {
      UniqueFd sub(openFolderAt(fd, name));
      if (!sub) throwErrno(child);
      removeContents(sub.get(), child);
      sub.reset();
      if (::unlinkat(fd, name, AT_REMOVEDIR) != 0) throwErrno(child);
    } else if (::unlinkat(fd, name, 0) != 0) {
      throwErrno(child);
    }
  }
}

}  // namespace

void removePoint(const std::string& library, const std::string& id) {
  if (id.empty() || id[0] == '.' || id.find('/') != std::string::npos ||
      id.find('\0') != std::string::npos)
    throw EngineError(unsafeRemoval);
  UniqueFd libraryFd = openPointFolder(AT_FDCWD, library.c_str(), library);
  const std::string pointsPath = library + "/Points";
  UniqueFd pointsFd = openPointFolder(libraryFd.get(), "Points", pointsPath);
  const std::string path = pointsPath + "/" + id;
  UniqueFd pointFd = openPointFolder(pointsFd.get(), id.c_str(), path);
  removeContents(pointFd.get(), path);
  pointFd.reset();
  if (::unlinkat(pointsFd.get(), id.c_str(), AT_REMOVEDIR) != 0) throwErrno(path);
}

}  // namespace Retention
