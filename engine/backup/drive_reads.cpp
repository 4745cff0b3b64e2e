#include "backup/drive_reads.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/inventory.h"
#include "foundation/library_folder.h"
#include "foundation/page_cache.h"

namespace DriveReads {

std::string sha(const std::string& path, const Files::Check& check) {
  PageCache::dropFile(path);
  return Files::shaOfPath(path, &check, ENOENT);
}

std::string sha(const LibraryFolder& folder, const std::string& name, const Files::Check& check) {
  const std::string path = folder.pathOf(name);
  UniqueFd fd(::openat(folder.fd(), name.c_str(),
                       O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
  if (!fd) throwErrno(ENOENT, path);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) throwErrno(path);
  if (!S_ISREG(st.st_mode)) return "";
  Durability::syncFile(fd.get(), path);
  PageCache::drop(fd.get());
  Files::HashBuffer buffer;
  return Files::shaOfOpenFile(fd.get(), buffer, &check, path);
}

Files::InventoryComparison compare(const Files::Inventory& expected, const std::string& root,
                                   const Files::Check& check) {
  return Files::compareWithTree(expected, root, check,
                                {.fromDevice = true, .unopenedErrno = ENOENT});
}

Files::InventoryComparison compare(const Files::Inventory& expected, const LibraryFolder& folder,
                                   const std::string& name, const Files::Check& check) {
  return Files::compareWithTree(expected, folder.fd(), name, folder.pathOf(name), check,
                                {.fromDevice = true, .unopenedErrno = ENOENT});
}

}  // namespace DriveReads
