#include "foundation/file_metadata.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "foundation/errors.h"
#include "foundation/fd.h"

namespace FileMetadata {

namespace {

// Attempts at reading a name list that keeps growing between sizing and reading.
constexpr int listAttempts = 16;

ssize_t listRaw(int fd, const char* path, char* buffer, std::size_t size) {
  return fd >= 0 ? flistxattr(fd, buffer, size) : llistxattr(path, buffer, size);
}

ssize_t getRaw(int fd, const char* path, const char* name, void* buffer, std::size_t size) {
  return fd >= 0 ? fgetxattr(fd, name, buffer, size) : lgetxattr(path, name, buffer, size);
}

int setRaw(int fd, const char* path, const char* name, const std::string& value) {
  return fd >= 0 ? fsetxattr(fd, name, value.data(), value.size(), 0)
                 : lsetxattr(path, name, value.data(), value.size(), 0);
}

int removeRaw(int fd, const char* path, const char* name) {
  return fd >= 0 ? fremovexattr(fd, name) : lremovexattr(path, name);
}

// Calls a names list's visitor for each non-empty name.
template <typename Visit>
void eachName(const std::string& list, Visit visit) {
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find('\0', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) visit(list.c_str() + start);
    start = end + 1;
  }
}

bool listContains(const std::string& list, std::string_view name) {
  bool found = false;
  eachName(list, [&](const char* n) { found = found || name == n; });
  return found;
}

// The extended attributes of one entry onto another, each given as an open
// descriptor or, when that is -1, as a path that is not followed.
bool copyXattrs(int from, const char* fromPath, int to, const char* toPath) {
  std::string names;
  std::string value;
  if (!readXattrNames(from, fromPath, names)) return false;
  // What the destination holds of its own (an inherited default access
  // control list, say) goes first, so that it ends with the source's alone.
  std::string existing;
  if (!readXattrNames(to, toPath, existing)) return false;
  // A list's second name goes and comes with the list's own.
  bool ok = true;
  eachName(existing, [&](const char* name) {
    if (ok && !mirrorsAccessControlList(name) && !listContains(names, name) &&
        removeRaw(to, toPath, name) != 0 && errno != ENODATA)
      ok = false;
  });
  if (!ok) return false;
  eachName(names, [&](const char* name) {
    if (!ok || mirrorsAccessControlList(name)) return;
    XattrRead read = readXattr(from, fromPath, name, value);
    if (read == XattrRead::changed) {
      errno = EAGAIN;
      ok = false;
    } else if (read == XattrRead::failed) {
      ok = errno == ENODATA;  // removed since the listing: nothing to copy
    } else if (setRaw(to, toPath, name, value) != 0) {
      ok = false;
    }
  });
  return ok;
}

// Owner and group where permitted: another user's files keep ours. change
// is fchown or fchownat without following a link.
template <typename Change>
bool copyOwner(const struct stat& source, const struct stat& target, Change change) {
  if (source.st_uid == target.st_uid && source.st_gid == target.st_gid) return true;
  if (change(source.st_uid, source.st_gid) == 0) return true;
  if (errno != EPERM) return false;
  return source.st_gid == target.st_gid || change(static_cast<uid_t>(-1), source.st_gid) == 0 ||
         errno == EPERM;
}

}  // namespace

bool mirrorsAccessControlList(std::string_view name) {
  return name == "trusted.SGI_ACL_FILE" || name == "trusted.SGI_ACL_DEFAULT";
}

bool Status::userImmutable() const {
  return (flags & STATX_ATTR_IMMUTABLE) != 0;
}

bool Status::sameAs(const Status& o) const {
  return dev == o.dev && ino == o.ino && mode == o.mode && flags == o.flags && uid == o.uid &&
         nlink == o.nlink;
}

bool statusAt(int dirfd, const char* name, Status& out) {
  struct statx sx;
  int flags = AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT;
  if (name[0] == '\0') flags |= AT_EMPTY_PATH;
  if (statx(dirfd, name, flags, STATX_BASIC_STATS, &sx) != 0) return false;
  out.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  out.ino = sx.stx_ino;
  out.mode = sx.stx_mode;
  out.nlink = sx.stx_nlink;
  out.uid = sx.stx_uid;
  out.gid = sx.stx_gid;
  out.size = static_cast<std::int64_t>(sx.stx_size);
  out.flags = sx.stx_attributes & sx.stx_attributes_mask;
  return true;
}

void setUserImmutable(int dirfd, const char* name, bool on, const std::string& pathForErrors,
                      const Status* expected) {
  Status before;
  if (!statusAt(dirfd, name, before)) throwErrno(pathForErrors);
  int openFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (S_ISDIR(before.mode)) {
    openFlags |= O_DIRECTORY;
  } else if (!S_ISREG(before.mode)) {
    throwErrno(EPERM, pathForErrors);
  }
  UniqueFd fd(openat(dirfd, name, openFlags));
  if (!fd) throwErrno(pathForErrors);
  Status opened;
  if (!statusAt(fd.get(), "", opened)) throwErrno(pathForErrors);
  const Status& want = expected ? *expected : before;
  if (opened.dev != want.dev || opened.ino != want.ino) throwErrno(ESTALE, pathForErrors);
  int attributes = 0;
  if (ioctl(fd.get(), FS_IOC_GETFLAGS, &attributes) != 0) throwErrno(pathForErrors);
  const int changed = on ? (attributes | FS_IMMUTABLE_FL) : (attributes & ~FS_IMMUTABLE_FL);
  if (changed != attributes && ioctl(fd.get(), FS_IOC_SETFLAGS, &changed) != 0)
    throwErrno(pathForErrors);
}

bool readXattrNames(int fd, const char* path, std::string& out) {
  for (int attempt = 0; attempt < listAttempts; ++attempt) {
    ssize_t size = listRaw(fd, path, nullptr, 0);
    if (size < 0) return false;
    if (size == 0) {
      out.clear();
      return true;
    }
    out.resize(static_cast<std::size_t>(size));
    ssize_t got = listRaw(fd, path, out.data(), out.size());
    if (got >= 0) {
      out.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  errno = ERANGE;
  return false;
}

XattrRead readXattr(int fd, const char* path, const char* name, std::string& out) {
  ssize_t size = getRaw(fd, path, name, nullptr, 0);
  if (size < 0) return XattrRead::failed;
  out.resize(static_cast<std::size_t>(size));
  ssize_t got = getRaw(fd, path, name, out.data(), out.size());
  if (got < 0 && errno != ERANGE) return XattrRead::failed;
  return got == size ? XattrRead::ok : XattrRead::changed;
}

bool copy(int from, int to) {
  struct stat source;
  if (fstat(from, &source) != 0) return false;
  return copy(from, to, source);
}

bool copy(int from, int to, const struct stat& source) {
  if (!copyXattrs(from, nullptr, to, nullptr)) return false;
  struct stat target;
  if (fstat(to, &target) != 0) return false;
  if (!copyOwner(source, target, [&](uid_t uid, gid_t gid) { return fchown(to, uid, gid); }))
    return false;
  // After the owner: a change of owner clears the set-ID bits.
  if (fchmod(to, source.st_mode & 07777) != 0) return false;
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  return futimens(to, times) == 0;
}

bool copyAt(int fromDir, const char* fromName, int toDir, const char* toName) {
  struct stat source;
  if (fstatat(fromDir, fromName, &source, AT_SYMLINK_NOFOLLOW) != 0) return false;
  // The attribute calls that do not follow a link take paths: each folder
  // is reached through its descriptor.
  const auto through = [](int dir, const char* name) {
    return "/proc/self/fd/" + std::to_string(dir) + "/" + name;
  };
  if (!copyXattrs(-1, through(fromDir, fromName).c_str(), -1, through(toDir, toName).c_str()))
    return false;
  struct stat target;
  if (fstatat(toDir, toName, &target, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!copyOwner(source, target, [&](uid_t uid, gid_t gid) {
        return fchownat(toDir, toName, uid, gid, AT_SYMLINK_NOFOLLOW);
      }))
    return false;
  // A link has no permission bits of its own to set.
  if (!S_ISLNK(source.st_mode) && fchmodat(toDir, toName, source.st_mode & 07777, 0) != 0)
    return false;
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  return utimensat(toDir, toName, times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace FileMetadata
