#include "foundation/page_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/durability.h"
#include "foundation/errors.h"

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

// One syncfs stands in for an fsync per file of a tree: each of those makes
// the device flush its write cache, even for a file with nothing left to
// write, which for a tree of many small files costs far more than reading it
// back.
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

}  // namespace PageCache
