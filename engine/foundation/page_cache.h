// Reading what a drive really holds. A file that was just written, or read a
// moment ago, is served from the page cache; a verifying read must come from
// the device instead, or it proves nothing about the copy on the drive.
#pragma once

#include <functional>
#include <string>

namespace PageCache {

// Drops the cached pages of the open file, whose data the caller has made
// durable (fsync) first: pages not yet written stay cached. The next read of
// the file then comes from the device. Failures are ignored: the read that
// follows reports what is wrong with the file.
void drop(int fd);

// fsync, then drop(), for the file at path (following links); a file that
// cannot be opened is left alone. A failed fsync is the OSError of errno:
// what the drive could not write must not be read back as verified.
void dropFile(const std::string& path);

// drop() for every regular file of the tree at root, its data made durable
// first: by one syncfs of root's file system where the system has it (a file
// on another file system, below a mount point in the tree, is fsynced), else
// by an fsync per file. Never follows a link and never leaves the tree; check
// runs before each folder is listed. Entries that cannot be opened or listed
// are left alone; a failed syncfs or fsync is the OSError of errno.
void dropTree(const std::string& root, const std::function<void()>& check);

}  // namespace PageCache
