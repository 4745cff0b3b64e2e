#include "foundation/page_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/folder_names.h"
#include "foundation/library_folder.h"

namespace PageCache {

void drop(int fd) {
#if defined(__APPLE__)
  // The system drops no pages on request: reads through this descriptor
  // bypass the cache instead.
  ::fcntl(fd, F_NOCACHE, 1);
#elif defined(POSIX_FADV_DONTNEED)
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
#else
  (void)fd;
#endif
}

namespace {

// Makes all data of the file system that holds the open folder durable at
// once, and gives that file system's device; nothing where the system has no
// such call. One syncfs stands in for an fsync per file of a tree: each of
// those makes the device flush its write cache, even for a file with nothing
// left to write, which for a tree of many small files costs far more than
// reading it back.
std::optional<dev_t> syncFileSystem(int folder, const std::string& path) {
#ifdef __linux__
  struct stat st;
  if (::fstat(folder, &st) != 0) throwErrno(path);
  Durability::syncFileSystem(folder, path);
  return st.st_dev;
#else
  (void)folder;
  (void)path;
  return std::nullopt;
#endif
}

// Drops the regular files of the open folder and walks its subfolders; a
// file on another device than synced is fsynced first.
void dropFolder(int folder, const std::string& path, std::optional<dev_t> synced,
                const std::function<void()>& check) {
  if (check) check();
  std::string arena;
  std::vector<FolderName> names;
  if (!readFolderNames(folder, arena, names)) return;
  for (const FolderName& entry : names) {
    const char* name = entry.in(arena);
    struct stat st;
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      UniqueFd sub(openFolderAt(folder, name));
      if (sub) dropFolder(sub.get(), joinPath(path, name), synced, check);
    } else if (S_ISREG(st.st_mode)) {
      UniqueFd file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
      if (!file) continue;
      if (synced != st.st_dev) Durability::syncFile(file.get(), joinPath(path, name));
      drop(file.get());
    }
  }
}

}  // namespace

void dropFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return;
  Durability::syncFile(fd.get(), path);
  drop(fd.get());
}

void dropTree(const std::string& root, const std::function<void()>& check) {
  struct stat st;
  if (::lstat(root.c_str(), &st) != 0) return;
  if (S_ISREG(st.st_mode)) return dropFile(root);
  if (!S_ISDIR(st.st_mode)) return;
  UniqueFd folder(openFolderAt(AT_FDCWD, root.c_str()));
  if (folder) dropFolder(folder.get(), root, syncFileSystem(folder.get(), root), check);
}

}  // namespace PageCache
