#include "backup/drive_reads.h"

#include <cerrno>

#include "foundation/inventory.h"
#include "foundation/page_cache.h"

namespace DriveReads {

std::string sha(const std::string& path, const Files::Check& check) {
  PageCache::dropFile(path);
  return Files::shaOfPath(path, &check, ENOENT);
}

Files::InventoryComparison compare(const Files::Inventory& expected, const std::string& root,
                                   const Files::Check& check) {
  return Files::compareWithTree(expected, root, check,
                                {.fromDevice = true, .unopenedErrno = ENOENT});
}

}  // namespace DriveReads
