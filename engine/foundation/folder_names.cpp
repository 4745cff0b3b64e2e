/*
 * Lists a folder, reads a link's target and empties a folder tree, mostly relative to open
 * descriptors. removeFolderContents takes one level's names through readFolderNames, unlinks what
 * is no folder, and calls itself on each subfolder that openFolderAt opens before removing that
 * subfolder by name.
 */
#include "foundation/folder_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/file_metadata.h"
#include "foundation/paths.h"

bool readFolderNames(int fd, std::string& arena, std::vector<FolderName>& out) {
  // The descriptor keeps its read position, so without the rewind a second listing would start
  // where the last one ended.
  if (lseek(fd, 0, SEEK_SET) < 0) return false;
  alignas(dirent64) char buffer[32768];
  for (;;) {
    ssize_t n = getdents64(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      const std::size_t length = std::strlen(name);
      // The offset is taken before the append: "ab" in an empty arena gets offset 0 and length 2,
      // and the next name starts at 3.
      out.push_back({arena.size(), length, entry->d_type});
      arena.append(name, length + 1);
    }
  }
}

std::optional<std::vector<std::string>> listFolder(const std::string& folder) {
  if (folder.find('\0') != std::string::npos) return std::nullopt;
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* listing = fdopendir(fd);
  if (!listing) {
    // After a successful fdopendir the stream owns fd and closedir closes it; only on failure is
    // it closed here.
    close(fd);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  closedir(listing);
  return names;
}

int openFolderAt(int dirfd, const char* name) {
  return openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

bool readLinkAt(int dirfd, const char* name, std::size_t sizeHint, std::string& out) {
  // readlinkat cuts a long target silently, so only a result shorter than the room proves it
  // whole. With sizeHint 10 and a 30-byte target the room goes 11, 22, 44.
  for (std::size_t size = sizeHint + 1;; size *= 2) {
    out.resize(size);
    const ssize_t n = readlinkat(dirfd, name, out.data(), size);
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < size) {
      out.resize(static_cast<std::size_t>(n));
      return true;
    }
  }
}

void removeFolderContents(int fd, const std::string& path, dev_t device,
                          const char* boundaryMessage) {
  std::string arena;
  std::vector<FolderName> names;
  if (!readFolderNames(fd, arena, names)) throwErrno(path);
  for (const FolderName& name : names) {
    const char* n = name.in(arena);
    bool folder = name.type == DT_DIR;
    if (!folder) {
      if (unlinkat(fd, n, 0) == 0) continue;
      // A type other than DT_DIR, such as DT_UNKNOWN, is only a hint; EISDIR reveals a folder
      // after all.
      if (errno != EISDIR) throwErrno(joinPath(path, n));
      folder = true;
    }
    const std::string child = joinPath(path, n);
    UniqueFd sub(openFolderAt(fd, n));
    if (!sub) throwErrno(child);
    FileMetadata::Status status;
    if (!FileMetadata::statusAt(sub.get(), "", status)) throwErrno(child);
    // The device is read through the opened descriptor, so the folder checked is the one emptied.
    if (status.dev != device) throw RuntimeFailure(boundaryMessage);
    removeFolderContents(sub.get(), child, device, boundaryMessage);
    sub.reset();
    if (unlinkat(fd, n, AT_REMOVEDIR) != 0) throwErrno(child);
  }
}
