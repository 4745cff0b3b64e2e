// The description of a copied backup library that the library copy compares
// entry by entry: what must be equal between the library on the trusted drive
// and its copy on the new drive.
#pragma once

#include <string>
#include <vector>

#include "foundation/json.h"

namespace Drives {

// The top-level items under root (each root + "/" + name; an item that neither
// exists nor is a link is skipped) and everything beneath them, as an object
// from root-relative path to entry:
//   "mode"  int     lstat permission bits with set-id and sticky bits (07777)
//   "flags" int     the file flags, the hidden flag (0x8000) left out
//   "t"     string  "file", "dir" or "link"
//   "size"  int     files: size in bytes
//   "sha"   string  files: SHA-256 of the contents, read past the page cache
//   "target" string links: the link's text ("" when it cannot be read)
// Walks never follow links; a top-level item that is a link is recorded and
// not walked. Fails with OSError for a failed lstat, listing or read, and with
// EngineError "Unsupported special file in backup library: <path> (<type>)"
// for a pipe, socket or device (the type as Files::specialFileType names it).
JSON tree(const std::string& root, const std::vector<std::string>& items);

// How many paths of the union of both trees' keys differ or are on one side only.
std::size_t differingEntries(const JSON& a, const JSON& b);

}  // namespace Drives
