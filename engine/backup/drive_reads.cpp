#include "backup/drive_reads.h"

#include "foundation/inventory.h"
#include "foundation/page_cache.h"

namespace DriveReads {

std::string sha(const std::string& path, const Files::Check& check) {
  PageCache::dropFile(path);
  return Files::sha(path, check);
}

Files::Inventory inventory(const std::string& root, const Files::Check& check) {
  return Files::inventory(root, check, {.fromDevice = true});
}

}  // namespace DriveReads
