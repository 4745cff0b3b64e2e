// Reading what a drive really holds. A file that was just written, or read a
// moment ago, is served from the page cache; a verifying read must come from
// the device instead, or it proves nothing about the copy on the drive.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace PageCache {

// Drops the cached pages of the open file, whose data the caller has made
// durable (fsync) first: pages not yet written stay cached. The next read of
// the file then comes from the device. Failures are ignored: the read that
// follows reports what is wrong with the file.
void drop(int fd);

// Makes all data of the file system that holds the open folder durable at
// once (syncfs) and gives that file system's device; nothing where the
// system has no such call. A file on that device then needs no fsync of its
// own before drop(). A failed syncfs is the OSError of errno naming path.
std::optional<dev_t> syncFileSystem(int folder, const std::string& path);

}  // namespace PageCache
