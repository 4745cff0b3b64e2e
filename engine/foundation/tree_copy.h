// The engine's tree copy on Linux: a folder tree copied as a new folder by
// several threads at once, keeping what a backup must keep of every entry:
// the bytes of regular files with their holes, modes (set-ID and sticky bits
// included), owners and groups where this user may set them, access and
// modification times to the nanosecond (a folder's set after its contents),
// extended attributes (and so access control lists), hard links between
// entries of the tree, symbolic links as links, FIFOs and device and socket
// nodes as nodes.
//
// It is the halvorn-tree-copy tool's work; the engine runs that tool as a
// child process, so a cancelled or timed-out copy ends with its process
// group like any other tool.
#pragma once

#include <string>

namespace TreeCopy {

// Copies the entry at source (a folder with everything in it, or a single
// entry) as destination, which must not exist; a folder may also be copied
// into an existing folder (not a link), whose entries of the same names
// fail the copy (nothing is ever overwritten). Links are never followed,
// except those on the way to source and to destination's parent; inside the
// two trees every path is resolved beneath its root without links.
// threads (at least 1) copy entries at once. A failure throws OSError naming
// the path it concerns (EEXIST for an existing entry, which stays
// untouched), or copyFile's failure for a file that is no longer one when
// opened; what was copied until then stays, for the caller to discard.
void copy(const std::string& source, const std::string& destination, unsigned threads);

// The copy of one regular file listed in a tree: fromName inside the open
// folder from, as the new file toName inside the open folder to, with its
// holes and metadata; source and destination name the two in failures. The
// file is opened without following a link and without waiting on a named
// pipe, and what was opened must be a regular file: anything else (put in
// its place since it was listed) fails with RuntimeFailure "No longer a
// regular file when opened for copying: <source>", and nothing is created.
// Other failures as copy's.
void copyFile(int from, const std::string& fromName, int to, const std::string& toName,
              const std::string& source, const std::string& destination);

}  // namespace TreeCopy
