// Fd-relative folder access shared by the tree walks (inventories, staging
// cleanup): one level of a folder's names, read from an open descriptor, and
// subfolders opened without following a link, so that a walk never leaves
// the tree it started in. Besides, the names of a folder given by its path.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// One name of a folder. The bytes lie in a shared arena, each name followed
// by a zero byte, so a walk stores its names without one allocation each.
struct FolderName {
  std::size_t offset = 0;
  std::size_t length = 0;
  unsigned char type = 0;  // DT_* as the file system reports it (DT_UNKNOWN allowed)
  const char* in(const std::string& arena) const { return arena.data() + offset; }
};

// Appends every name of the open folder fd (hidden names included, "." and
// ".." left out), in the file system's order. Returns false with errno set
// when the listing fails. fd stays open and may be listed again.
bool readFolderNames(int fd, std::string& arena, std::vector<FolderName>& out);

// The entry names of a folder, hidden ones included ("." and ".." left out),
// in the file system's order; absent when it cannot be listed.
std::optional<std::vector<std::string>> listFolder(const std::string& folder);

// Opens the folder name inside dirfd for listing, never following a link
// (O_NOFOLLOW, O_DIRECTORY, O_CLOEXEC). Returns -1 with errno set.
int openFolderAt(int dirfd, const char* name);

// The target of the link name inside dirfd, read whole into out: read into
// room for sizeHint bytes (the link's st_size) and again into twice the room
// while the target fills it (the link was made longer since). Returns false
// with errno set when the read fails.
bool readLinkAt(int dirfd, const char* name, std::size_t sizeHint, std::string& out);

// Removes everything inside the open folder fd (reached as path, for
// messages), depth first and relative to open folders: links are removed as
// links, never followed, and a subfolder whose device is not device stops
// the removal with RuntimeFailure boundaryMessage before anything in it is
// touched. Other failures are the OSError of errno naming the entry; what was
// removed before stays removed.
void removeFolderContents(int fd, const std::string& path, dev_t device,
                          const char* boundaryMessage);
