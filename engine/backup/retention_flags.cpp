/*
 * Clears an entry's immutable flag in steps: test the flag without opening, open by name, confirm
 * it is the same entry, then rewrite the flags through the descriptor.
 */
#include "backup/retention_flags.h"

#include <fcntl.h>
#include <unistd.h>

#if !defined(__APPLE__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include "foundation/fd.h"

namespace Retention {
namespace {

bool carriesUserImmutable(int dirfd, const char* name, const struct stat& st) {
#if defined(__APPLE__)
  (void)dirfd;
  (void)name;
  return (st.st_flags & UF_IMMUTABLE) != 0;
#else
  (void)st;
  struct statx attributes;
  // A failed statx counts as not immutable, so the entry is never opened.
  return ::statx(dirfd, name, AT_SYMLINK_NOFOLLOW, 0, &attributes) == 0 &&
         (attributes.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
#endif
}

void clearOnOpenEntry(int fd) {
#if defined(__APPLE__)
  struct stat st;
  if (::fstat(fd, &st) == 0) ::fchflags(fd, st.st_flags & ~UF_IMMUTABLE);
#else
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return;
  // Only this bit drops out: 0x90 becomes 0x80.
  flags &= ~FS_IMMUTABLE_FL;
  ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
#endif
}

}  // namespace

void clearUserImmutable(int dirfd, const char* name, const struct stat& st) {
  // Opening any other kind of entry (a device above all) could do more than
  // read its flags.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return;
  if (!carriesUserImmutable(dirfd, name, st)) return;
  // O_NONBLOCK keeps the open from waiting if a FIFO has taken the name since st was read.
  UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened;
  // Inode numbers are unique only within one device, so both must match.
  if (!fd || ::fstat(fd.get(), &opened) != 0 || opened.st_dev != st.st_dev ||
      opened.st_ino != st.st_ino)
    return;
  clearOnOpenEntry(fd.get());
}

}  // namespace Retention
