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

class LibraryFolder;

namespace DriveReads {

// Files::sha of the file at path, its cached pages dropped first.
std::string sha(const std::string& path, const Files::Check& check);
// The same for the file name inside the open folder, not following a link
// on the way: the digest of what that folder holds. OSError ENOENT when it
// cannot be opened (a link in its place among them); the empty text for
// something that is no regular file, which matches no digest.
std::string sha(const LibraryFolder& folder, const std::string& name, const Files::Check& check);

// Files::compareWithTree of expected and the tree at root read from the
// device: one syncfs of its file system, then each file's cached pages
// dropped just before it is read.
Files::InventoryComparison compare(const Files::Inventory& expected, const std::string& root,
                                   const Files::Check& check);
// The same for the tree name inside the open folder, not following a link
// on the way.
Files::InventoryComparison compare(const Files::Inventory& expected, const LibraryFolder& folder,
                                   const std::string& name, const Files::Check& check);

}  // namespace DriveReads
