/*
 * Compares copies on the drive with an expected digest or inventory and reports the first
 * difference. Both compareFile overloads open the entry themselves and share compareOpened, which
 * sorts out the entry's type before it hashes; a failed open goes to unopened instead. The compare
 * overloads pass whole trees to Files::compareWithTree. Read failures leave as OSError, which
 * isGone classifies and gone turns back into a comparison.
 */
#include "backup/drive_reads.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "foundation/default_threads.h"
#include "foundation/fd.h"
#include "foundation/library_folder.h"
#include "foundation/page_cache.h"
#include "foundation/paths.h"

namespace DriveReads {

namespace {

// A comparison that found a difference at key.
Files::InventoryComparison differing(std::string key, std::string difference) {
  Files::InventoryComparison result{false, 0};
  result.differenceKey = std::move(key);
  result.difference = std::move(difference);
  return result;
}

// compareFile of the open entry fd, which path names; written: the file
// may have data not yet on the device (it was just written), which is
// written out before its cached pages are dropped.
Files::InventoryComparison compareOpened(const UniqueFd& fd, const std::string& path,
                                         const std::string* expected, const Files::Check& check,
                                         bool written) {
  struct stat st;
  // The type is taken from the open descriptor, so the entry that is judged is the one hashed
  // below, even if the path has been replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) throwErrno(path);
  if (S_ISDIR(st.st_mode)) return differing(".", "type");
  if (!S_ISREG(st.st_mode))
    return differing(".", Files::specialFileDifference(st.st_mode, Files::Inventory::Type::file));
  if (written) Durability::syncFile(fd.get(), path);
  // Must precede the hash: pages left in the cache would let the digest come from memory instead
  // of the device.
  PageCache::drop(fd.get());
  Files::HashBuffer buffer;
  const std::string digest =
      Files::shaOfOpenFile(fd.get(), buffer, &check, path, -1, defaultThreads() >= 2);
  if (expected && *expected == digest) return {true, 0};
  return differing(".", "content");
}

// A copy that could not be opened: a special file that cannot be (a
// socket) differs as such; anything else counts as gone (OSError ENOENT).
Files::InventoryComparison unopened(int status, const struct stat& st, const std::string& path) {
  // status is the result of the stat call that filled st; testing it first keeps st from being
  // read when that call failed.
  if (status == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
    return differing(".", Files::specialFileDifference(st.st_mode, Files::Inventory::Type::file));
  // The errno of the open is not kept: a regular file refused with EACCES also ends here as
  // ENOENT.
  throwErrno(ENOENT, path);
}

}  // namespace

Files::InventoryComparison compareFile(const std::string& path, const std::string* expected,
                                       const Files::Check& check) {
  // O_NONBLOCK lets the open of a FIFO without a writer return at once instead of hanging;
  // compareOpened then reports the special file.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) {
    struct stat st;
    // st is passed by reference, so unopened sees the filled structure whichever argument is
    // evaluated first.
    return unopened(::stat(path.c_str(), &st), st, path);
  }
  return compareOpened(fd, path, expected, check, false);
}

Files::InventoryComparison compareFile(const LibraryFolder& folder, const std::string& name,
                                       const std::string* expected, const Files::Check& check) {
  const std::string path = folder.pathOf(name);
  // With O_NOFOLLOW a link as the last component fails to open. The stat below does not follow it
  // either, so unopened sees a link and throws ENOENT.
  UniqueFd fd(::openat(folder.fd(), name.c_str(),
                       O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
  if (!fd) {
    struct stat st;
    return unopened(::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW), st, path);
  }
  return compareOpened(fd, path, expected, check, true);
}

Files::InventoryComparison compare(const Files::Inventory& expected, const std::string& root,
                                   const Files::Check& check) {
  return Files::compareWithTree(
      expected, root, check,
      {.threads = deviceReadThreads(), .fromDevice = true, .unopenedErrno = ENOENT});
}

Files::InventoryComparison compare(const Files::Inventory& expected, const LibraryFolder& folder,
                                   const std::string& name, const Files::Check& check) {
  return Files::compareWithTree(
      expected, folder.fd(), name, folder.pathOf(name), check,
      {.threads = deviceReadThreads(), .fromDevice = true, .unopenedErrno = ENOENT});
}

bool isGone(const OSError& error) {
  // ENOTDIR arises when something above the entry is no longer a folder, so the entry cannot exist
  // there either.
  return error.number() == ENOENT || error.number() == ENOTDIR;
}

Files::InventoryComparison gone(const std::string& root, const OSError& error) {
  return differing(pathBelow(error.path(), root).value_or("."), "removed");
}

}  // namespace DriveReads
