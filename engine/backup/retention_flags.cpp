#include "backup/retention_flags.h"

#include <fcntl.h>
#include <unistd.h>

#if defined(__APPLE__)
#include <sys/stat.h>
#else
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include "foundation/fd.h"

namespace Retention {

void clearUserImmutable(int dirfd, const char* name, const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return;
#if defined(__APPLE__)
  if (!(st.st_flags & UF_IMMUTABLE)) return;
  UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd) ::fchflags(fd.get(), st.st_flags & ~UF_IMMUTABLE);
#else
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return;
  struct statx attributes;
  if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW, 0, &attributes) != 0 ||
      !(attributes.stx_attributes & STATX_ATTR_IMMUTABLE))
    return;
  UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened;
  if (!fd || ::fstat(fd.get(), &opened) != 0 || opened.st_dev != st.st_dev ||
      opened.st_ino != st.st_ino)
    return;
  int flags = 0;
  if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return;
  flags &= ~FS_IMMUTABLE_FL;
  ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags);
#endif
}

}  // namespace Retention
