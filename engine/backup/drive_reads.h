// The verifying reads of a run's copies on the drive: digests and
// inventories taken from the device, not from the page cache, so that a
// copy that verifies is a copy the drive really holds. A file of the copy
// that cannot be opened fails with OSError ENOENT, as a copy that is gone
// does: the caller stages the source anew.
#pragma once

#include <string>

#include "foundation/files.h"
#include "foundation/inventory.h"
#include "foundation/json.h"

namespace DriveReads {

// Files::sha of the file at path, its cached pages dropped first.
std::string sha(const std::string& path, const Files::Check& check);

// Files::compareWithTree of expected and the tree at root read from the
// device: one syncfs of its file system, then each file's cached pages
// dropped just before it is read.
Files::InventoryComparison compare(const Files::Inventory& expected, const std::string& root,
                                   const Files::Check& check);

}  // namespace DriveReads
