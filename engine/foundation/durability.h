// The durability calls that make what the engine writes stay written.
//
// Every sync reports its failure: a drive whose writeback failed never reads
// as written. All of them pass through here, and the observer lets a test see
// the order in which data, documents and folders became durable.
#pragma once

#include <functional>
#include <string>

namespace Durability {

enum class Call {
  syncFile,        // fsync of a file's data
  syncFolder,      // fsync of a folder's entries
  syncFileSystem,  // everything written to one file system
  rename,          // a rename; path is the new name, from the old one
};

// Told of each durability call before it is made, with the path it
// concerns (and, for a rename, the path it renames); an error number it
// returns makes the call fail with that error instead of being made (0: go
// on). Tests set it, to see the order in which things become durable and to
// make a drive fail; the engine never does.
using Observer = std::function<int(Call call, const std::string& path, const std::string& from)>;
void setObserver(Observer observer);

// fsync of the open file fd (F_FULLFSYNC on macOS, so the data reaches the
// medium). OSError of errno naming path on failure.
void syncFile(int fd, const std::string& path);
// The same for an open folder, so that the names in it are durable.
void syncFolder(int fd, const std::string& path);
// Makes everything written to the file system that holds the open fd
// durable and reports its writeback errors: syncfs on Linux; elsewhere
// sync() followed by a full fsync of fd. OSError naming path on failure.
void syncFileSystem(int fd, const std::string& path);
// renameat(fromFolder, from, toFolder, to); OSError naming path, the new
// name's path, on failure. fromPath: the old name's path.
void rename(int fromFolder, const std::string& from, int toFolder, const std::string& to,
            const std::string& path, const std::string& fromPath);

}  // namespace Durability
