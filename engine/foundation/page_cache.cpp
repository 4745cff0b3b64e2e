#include "foundation/page_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/fd.h"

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

}  // namespace

// One syncfs stands in for an fsync per file of a tree: each of those makes the device flush its write cache, even for a file with nothing
// left to write, which for a tree of many small files costs far more than
// reading it back.
std::optional<dev_t> syncFileSystem(int folder) {
#ifdef __linux__
  struct stat st;
  if (::fstat(folder, &st) == 0 && ::syncfs(folder) == 0) return st.st_dev;
#else
  (void)folder;
#endif
  return std::nullopt;
}

void dropFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd) syncAndDrop(fd.get());
}

}  // namespace PageCache
