#include "foundation/page_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "foundation/fd.h"
#include "foundation/folder_names.h"

namespace PageCache {

void drop(int fd) {
#ifdef POSIX_FADV_DONTNEED
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
#else
  (void)fd;
#endif
}

namespace {

void syncAndDrop(int fd) {
  ::fsync(fd);
  drop(fd);
}

// Drops the regular files of the open folder and walks its subfolders.
void dropFolder(int folder, const std::function<void()>& check) {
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
      if (sub) dropFolder(sub.get(), check);
    } else if (S_ISREG(st.st_mode)) {
      UniqueFd file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
      if (file) syncAndDrop(file.get());
    }
  }
}

}  // namespace

void dropFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd) syncAndDrop(fd.get());
}

void dropTree(const std::string& root, const std::function<void()>& check) {
  struct stat st;
  if (::lstat(root.c_str(), &st) != 0) return;
  if (S_ISREG(st.st_mode)) return dropFile(root);
  if (!S_ISDIR(st.st_mode)) return;
  UniqueFd folder(openFolderAt(AT_FDCWD, root.c_str()));
  if (folder) dropFolder(folder.get(), check);
}

}  // namespace PageCache
