// Everything the engine writes on a drive, written through open folders.
//
// A LibraryFolder is one open folder. A folder below it is reached with
// openat and O_NOFOLLOW, made with mkdirat, and every rename is a renameat
// between open folders: a link put in place of a folder after it was
// checked never leads a write anywhere else, the write fails instead
// (ELOOP or ENOTDIR). Names handed to a folder are single components.
//
// Every write is made to stay written through Durability (durability.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/durability.h"
#include "foundation/fd.h"
#include "foundation/json.h"

class LibraryFolder {
 public:
  // Opens the folder at path. A link as its last component is refused
  // (OSError ELOOP) unless followLink, which only a path the platform gave
  // (a mount point, the state folder) may use.
  static LibraryFolder open(const std::string& path, bool followLink = false);

  // The existing folder name inside this one, not following a link: OSError
  // ENOENT, ENOTDIR or ELOOP (naming the path) when it is missing, not a
  // folder or a link.
  LibraryFolder folder(std::string_view name) const;
  // Makes the folder name (mode under the file-creation mask) unless a
  // folder of that name exists, then opens it as folder() does.
  LibraryFolder make(std::string_view name, unsigned mode = 0777) const;
  // make() of each component of a relative path ("a/b/c"); empty and "."
  // components are skipped, ".." is EINVAL.
  LibraryFolder makePath(std::string_view relative) const;

  // Replaces name with json.pretty(): a temporary "<name>.<32 hex>.tmp"
  // beside it, created exclusively with mode 0600, written whole, fsynced,
  // renamed over name, and this folder fsynced. The temporary name is removed
  // on every path. Failures: FormatError (nothing left), OSError (the
  // write's own error; EIO for an empty write or a failed fsync of the
  // document; the folder's fsync its errno). Before the rename the old file
  // stays untouched; after it, a failed folder fsync means the new document
  // is in place but may not survive a power loss. The text is written as it
  // is made, never held whole; a FormatError met on the way leaves nothing.
  void writeDocument(std::string_view name, const JSON& json) const;
  // The same with the text json.pretty(part) (parts of the document held in
  // another form).
  void writeDocument(std::string_view name, const JSON& json, const JSON::PrettyPart& part) const;
  // Removes the temporaries that writeDocument calls stopped half way (a
  // killed process) left in this folder: every regular file named
  // "<document>.<32 hex>.tmp" whose document name wanted accepts. Call it
  // only while no writer of those documents can be running. OSError when the
  // folder cannot be listed or a temporary cannot be removed.
  void removeTemporaries(const std::function<bool(std::string_view document)>& wanted) const;
  // Whether name is a temporary of writeDocument; its document name then.
  static std::optional<std::string_view> temporaryOf(std::string_view name);
  // The JSON document held by the regular file name, not following a link.
  // Absent when name is missing or a link; OSError when it cannot be read;
  // FormatError (naming the file) when it is not JSON.
  std::optional<JSON> readDocument(std::string_view name) const;
  // The bytes of the regular file name, not following a link: absent when
  // name is missing or a link; OSError naming it when it cannot be read.
  std::optional<std::string> readBytes(std::string_view name) const;

  // renameat of from in this folder to toName in to. OSError naming the new
  // path on failure. Durable only after both folders are synced.
  void rename(std::string_view from, const LibraryFolder& to, std::string_view toName) const;
  // Whether name in this folder is the open folder (same device and inode),
  // not following a link: false when it is missing or anything else.
  bool names(std::string_view name, const LibraryFolder& folder) const;
  // Removes the empty folder name (unlinkat AT_REMOVEDIR); OSError on failure.
  void removeEmptyFolder(std::string_view name) const;

  // fsync of this folder; OSError on failure.
  void sync() const;
  // Durability::syncFileSystem of the file system holding this folder.
  void syncFileSystem() const;

  // The path this folder was reached by, for messages and for tools that
  // take a path; and the path of name inside it.
  const std::string& path() const { return path_; }
  std::string pathOf(std::string_view name) const;
  int fd() const { return fd_.get(); }

 private:
  LibraryFolder(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  UniqueFd fd_;
  std::string path_;
};
