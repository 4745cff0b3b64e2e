// Removal of one recovery point folder, relative to open folders so that no
// link on the way can lead the removal anywhere else.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "backup/held_lock.h"
#include "backup/retention.h"
#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/file_metadata.h"
#include "foundation/folder_names.h"
#include "foundation/library_folder.h"
#include "foundation/paths.h"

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

// The library's "Points" folder, opened without following a link on the
// way; absent when the library or "Points" is missing or a link.
std::optional<LibraryFolder> pointsFolder(const std::string& library) {
  try {
    return LibraryFolder::open(library).folder("Points");
  } catch (const OSError& e) {
    if (e.number() == ENOENT || e.number() == ENOTDIR || e.number() == ELOOP) return std::nullopt;
    throw;
  }
}

}  // namespace

void removeFolder(const LibraryFolder& parent, const std::string& name) {
  const std::string path = parent.pathOf(name);
  UniqueFd fd = openPointFolder(parent.fd(), name.c_str(), path);
  removeContents(fd.get(), path);
  fd.reset();
  parent.removeEmptyFolder(name);
}

void hidePoints(const std::string& library, const std::vector<std::string>& ids) {
  const std::optional<LibraryFolder> points = pointsFolder(library);
  if (!points) throw EngineError(unsafeRemoval);
  for (const std::string& id : ids) {
    if (id.empty() || id[0] == '.' || id.find('/') != std::string::npos ||
        id.find('\0') != std::string::npos)
      throw EngineError(unsafeRemoval);
    openPointFolder(points->fd(), id.c_str(), points->pathOf(id));
  }
  // Out of the list of points first, durably: a removal that stops half way
  // leaves a folder no reader takes for a point, and the next prune ends it.
  for (const std::string& id : ids) {
    points->rename(id, *points, removingPrefix + id);
    points->sync();
  }
}

void removeHiddenPoint(const std::string& library, const std::string& id) {
  const std::optional<LibraryFolder> points = pointsFolder(library);
  if (!points) throw EngineError(unsafeRemoval);
  removeFolder(*points, removingPrefix + id);
}

void removeLeftovers(const std::string& library, std::string_view prefix) {
  const std::optional<LibraryFolder> points = pointsFolder(library);
  if (points) removeLeftovers(*points, prefix);
}

void removePendingPoints(const std::string& library) {
  const std::optional<LibraryFolder> points = pointsFolder(library);
  if (points) removeLeftovers(*points, pendingPrefix, removingPrefix);
}

void removeLeftovers(const LibraryFolder& folder, std::string_view prefix,
                     std::string_view hideAs) {
  std::string arena;
  std::vector<FolderName> names;
  if (!readFolderNames(folder.fd(), arena, names)) throwErrno(folder.path());
  for (const FolderName& entry : names) {
    const std::string name = entry.in(arena);
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    UniqueFd fd(openFolderAt(folder.fd(), name.c_str()));
    if (!fd) {
      // Gone, or no folder (a link included): nothing of a run's.
      if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) continue;
      throwErrno(folder.pathOf(name));
    }
    // Held while it is removed, so that nothing else takes it for its own.
    const std::optional<HeldLock> held = HeldLock::take(std::move(fd), folder.pathOf(name));
    if (!held) continue;
    std::string removing = name;
    if (!hideAs.empty()) {
      removing = std::string(hideAs) + name;
      folder.rename(name, folder, removing);
      folder.sync();
    }
    removeFolder(folder, removing);
  }
}

}  // namespace Retention
