// The verifying reads of a run's copies on the drive: digests and
// inventories taken from the device, not from the page cache, so that a
// copy that verifies is a copy the drive really holds. Each read answers as
// a comparison of the copy with what it must be, naming the first entry
// that differs. A file of the copy that cannot be opened fails with OSError
// ENOENT, as a copy that is gone does (see gone below): the caller stages
// the source anew; a special file that cannot be opened (a socket) differs
// as a special file.
#pragma once

#include <string>

#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/inventory.h"
#include "foundation/json.h"

class LibraryFolder;

namespace DriveReads {

// The file at path (following links) compared with a file whose digest is
// expected (none: no digest matches), its cached pages dropped first: a
// difference is "content", or a special file's (see
// Files::specialFileDifference), at the key "." of the copy itself; any
// other entry that is no regular file differs in "type".
Files::InventoryComparison compareFile(const std::string& path, const std::string* expected,
                                       const Files::Check& check);
// The same for the file name inside the open folder, not following a link
// on the way: what that folder holds is compared. OSError ENOENT when it
// cannot be opened (a link in its place among them).
Files::InventoryComparison compareFile(const LibraryFolder& folder, const std::string& name,
                                       const std::string* expected, const Files::Check& check);

// Files::compareWithTree of expected and the tree at root read from the
// device: one syncfs of its file system, then each file's cached pages
// dropped just before it is read, on deviceReadThreads() threads.
Files::InventoryComparison compare(const Files::Inventory& expected, const std::string& root,
                                   const Files::Check& check);
// The same for the tree name inside the open folder, not following a link
// on the way.
Files::InventoryComparison compare(const Files::Inventory& expected, const LibraryFolder& folder,
                                   const std::string& name, const Files::Check& check);

// Whether a read of a copy failed because the copy, or an entry of it, is
// gone: ENOENT or ENOTDIR.
bool isGone(const OSError& error);
// The comparison of a copy at root that such a read failed on: "removed" at
// the key of the path it names below root, or at "." when that is root
// itself or lies elsewhere.
Files::InventoryComparison gone(const std::string& root, const OSError& error);

}  // namespace DriveReads
