// The file primitives every backup rests on: file digests and the sparse
// file copy. Content inventories are in inventory.h, staging folders in
// staging.h.
//
// Long operations call the caller's check callback between chunks; an error
// it throws stops the operation at once and reaches the caller unchanged,
// with every descriptor the operation opened closed. Nothing here retries
// and nothing keeps state between calls.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/errors.h"
#include "foundation/sha256_hex.h"

class LibraryFolder;

namespace Files {

// The failures of reading a tree that name the entry, shown escaped:
// "Unsupported special file in source: <path> (<type>)" for a named pipe
// ("FIFO"), "socket", "character device" or "block device", and "Unreadable
// file in source: <path> (<reason>)" for a file that cannot be opened, the
// reason being the system's text for the error number.
RuntimeFailure unsupportedSpecialFile(const std::string& path, mode_t mode);
RuntimeFailure unreadableFile(const std::string& path, int number);
// The type of a special file as texts name it: "FIFO", "socket",
// "character device" or "block device" ("unknown type" for any other mode).
const char* specialFileType(mode_t mode);

// Called between chunks and entries; throws to stop the operation.
using Check = std::function<void()>;

// One progress report of sparseCopy.
struct CopyProgress {
  std::int64_t scanned = 0;  // bytes read from the source so far
  std::int64_t written = 0;  // bytes written so far; holes are not counted
  std::int64_t total = 0;    // the source's size when the copy began
  std::string phase;         // one of the three phases below
  bool operator==(const CopyProgress&) const = default;
};
inline constexpr const char* phaseCopying = "Copying";
inline constexpr const char* phaseFlushing = "Flushing copied data";
inline constexpr const char* phaseFinished = "Copy finished; verification follows";

using Progress = std::function<void(const CopyProgress&)>;

// The bytes of one hashing read.
inline constexpr std::size_t hashBlock = 1'048'576;
// The bytes of one copy read.
inline constexpr std::size_t copyBlock = 65'536;

// The hexadecimal SHA-256 of the file at path (following links), read in
// 1 MiB blocks with check called before the first read and after each one;
// with more than one thread (defaultThreads()), a long file's blocks are
// hashed on a second thread while the next ones are read.
// A file that cannot be opened fails with unreadableFile, a file that is not
// a regular file with unsupportedSpecialFile, a read error with the OSError
// of errno.
std::string sha(const std::string& path, const Check& check);

// Copies source (following links) to destination, a new file, in reads of
// 64 KiB: a read of only zero bytes becomes a hole, every other read is
// written whole. Then the length is set, the data fsynced and its cached
// pages dropped (so a verifying read comes from the device), and the
// source's metadata (extended attributes and access control lists, owner
// where permitted, permission bits, times) copied onto it.
//
// progress gets (0, 0, total, "Copying") before the first read, then
// "Copying" at most once a second while data flows, then "Flushing copied
// data" and, after success only, "Copy finished; verification follows".
// check runs before the first read and after every read.
//
// Failures: the OSError of errno (EEXIST for an existing destination, which
// stays untouched); unsupportedSpecialFile for a source that is no regular
// file; RuntimeFailure "Unable to preserve file metadata". A destination
// created before a failure stays, partly written, for the caller to discard.
//
// When sourceDigest is given it receives the hexadecimal SHA-256 of every
// byte read from the source, so a caller need not read the source again to
// learn what was copied. The reads fill 1 MiB blocks, each hashed once full
// (on a second thread while the next is copied, with more than one thread).
void sparseCopy(const std::string& source, const std::string& destination, const Check& check,
                const Progress& progress, std::string* sourceDigest = nullptr);
// The same copy into the new file name inside the open folder into, so that
// no link on the way to the destination is followed.
void sparseCopy(const std::string& source, const LibraryFolder& into, const std::string& name,
                const Check& check, const Progress& progress, std::string* sourceDigest = nullptr);

// What any write to a file through the file system changes: its identity,
// its length and its modification and status-change times (the latter set
// by the system alone). A file whose stamp is the same before and after a
// read was not written while it was read.
struct Stamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;
  bool operator==(const Stamp&) const = default;
};
// The stamp of the file at path (following links); the OSError of errno.
Stamp stamp(const std::string& path);

// A reusable block for hashing reads (1 MiB, not zero-filled).
struct HashBuffer {
  std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(hashBlock);
};

// The hexadecimal SHA-256 of what remains of the open file fd, read in
// blocks of buffer; check (when set) runs before the first read and after
// each read. A read error throws the OSError of errno naming pathForErrors.
// remaining, when the caller knows it (fstat of a regular file read from its
// start), is the length it expects: a first read that gives exactly that
// many bytes and less than a block has met the end, and no empty read is
// made to find it; any other first read goes on to an empty read as usual.
// alongside: from the second block on, blocks are hashed on a thread of
// their own while the next ones are read (see BlockHasher); a caller that
// reads many files at once on threads of its own leaves it false.
std::string shaOfOpenFile(int fd, HashBuffer& buffer, const Check* check,
                          const std::string& pathForErrors, std::int64_t remaining = -1,
                          bool alongside = false);

}  // namespace Files
