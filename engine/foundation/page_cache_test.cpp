#include "foundation/page_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "foundation/inventory.h"
#include "test_support.h"

namespace {

constexpr std::size_t fileSize = 1 << 20;

// Writes fileSize bytes at path and leaves them unflushed in the page cache.
void writeUnflushed(const std::string& path) {
  writeFile(path, std::string(fileSize, 'x'));
}

// How many pages of the file are in the page cache.
std::size_t cachedPages(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  void* map = ::mmap(nullptr, fileSize, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  EXPECT_NE(map, MAP_FAILED) << path;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((fileSize + page - 1) / page);
  EXPECT_EQ(::mincore(map, fileSize, resident.data()), 0);
  ::munmap(map, fileSize);
  std::size_t count = 0;
  for (unsigned char r : resident) count += r & 1;
  return count;
}

// Whether the file system lets go of a file's pages when asked: its data
// made durable first, as the engine does before it drops them.
bool dropsPages(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  EXPECT_EQ(::fsync(fd), 0) << path;
  PageCache::drop(fd);
  ::close(fd);
  return cachedPages(path) == 0;
}

// An inventory read from the device reads each just-written file, at the
// top or deep inside, with none of its pages cached: its data was made
// durable (one syncfs) before its pages went, just before its first read.
TEST(PageCache, AnInventoryFromTheDeviceReadsNoCachedPage) {
  TempDir dir;
  writeUnflushed(dir / "control");
  if (!dropsPages(dir / "control"))
    GTEST_SKIP() << "this file system keeps dropped pages cached (tmpfs or similar)";

  makeDirs(dir / "tree/a/b");
  writeUnflushed(dir / "tree/top");
  writeUnflushed(dir / "tree/a/b/deep");
  ASSERT_GT(cachedPages(dir / "tree/a/b/deep"), 0u);
  // One thread: the check before a file's first read sees it as the read finds it.
  std::size_t top = fileSize, deep = fileSize;
  Files::inventory(dir / "tree",
                   [&] {
                     top = std::min(top, cachedPages(dir / "tree/top"));
                     deep = std::min(deep, cachedPages(dir / "tree/a/b/deep"));
                   },
                   {.threads = 1, .fromDevice = true});
  EXPECT_EQ(top, 0u);
  EXPECT_EQ(deep, 0u);
}

}  // namespace
