#include "backup/drive_reads.h"

#include "foundation/inventory.h"
#include "foundation/page_cache.h"

namespace DriveReads {

std::string sha(const std::string& path, const Files::Check& check) {
  PageCache::dropFile(path);
  return Files::sha(path, check);
}

Files::InventoryComparison compare(const Files::Inventory& expected, const std::string& root,
                                   const Files::Check& check) {
  return Files::compareWithTree(expected, root, check, {.fromDevice = true});
}

}  // namespace DriveReads
