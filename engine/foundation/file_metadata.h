// The host's file metadata calls that the file primitives build on, where
// the engine's model (extended attributes without following links, a
// metadata copy of one file onto another, a user-immutable flag in the
// status of an entry) has no single POSIX call.
//
// On Linux: extended attributes carry access control lists
// (system.posix_acl_*), and the user-immutable flag is the file system's
// immutable attribute (read through statx, changed through
// FS_IOC_GETFLAGS / FS_IOC_SETFLAGS).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace FileMetadata {

// The status of one entry, never following a link.
struct Status {
  dev_t dev = 0;
  ino_t ino = 0;
  mode_t mode = 0;  // the whole st_mode, type bits included
  nlink_t nlink = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  std::int64_t size = 0;
  // The attribute flags the file system reports for the entry (the
  // user-immutable flag among them).
  std::uint64_t flags = 0;
  bool userImmutable() const;
  // Same device and inode, same type and permissions, flags, owner and link count.
  bool sameAs(const Status& other) const;
};

// The status of name in the open folder dirfd (or of an absolute or
// working-folder path with dirfd AT_FDCWD); name "" with dirfd an open
// descriptor gives the status of that descriptor. Returns false with errno
// set when the call fails.
bool statusAt(int dirfd, const char* name, Status& out);

// Sets or clears the user-immutable flag of name in dirfd, keeping every
// other flag. Only regular files and folders are opened; any other entry
// fails with EPERM. The opened entry must still be the one of expected (when
// given), else ESTALE. Throws OSError naming pathForErrors.
void setUserImmutable(int dirfd, const char* name, bool on, const std::string& pathForErrors,
                      const Status* expected = nullptr);

// Whether name is a second name under which the file system shows an
// access control list that it already shows as system.posix_acl_*: XFS shows
// its lists to the administrator also as trusted.SGI_ACL_FILE and
// trusted.SGI_ACL_DEFAULT. Such a name is no attribute of its own: it is
// neither copied nor compared.
bool mirrorsAccessControlList(std::string_view name);

// The raw list of extended-attribute names (each ended by a zero byte) of
// the open file fd, or, when fd < 0, of path without following a link.
// The list is read again when it grows between sizing and reading. Returns
// false with errno set when a call fails; a list that keeps changing fails
// with ERANGE.
bool readXattrNames(int fd, const char* path, std::string& out);

// The value of one extended attribute of fd (or of path, not following a
// link, when fd < 0): sized first, then read into exactly that many bytes.
enum class XattrRead { ok, failed, changed };
// failed: a call failed (errno set); changed: the value's size changed
// between sizing and reading.
XattrRead readXattr(int fd, const char* path, const char* name, std::string& out);

// Copies the metadata of the open file from onto the open file to, never
// the data: every extended attribute (so the access control lists), owner
// and group where this user may set them, the permission bits with
// set-user-ID, set-group-ID and sticky, and the access and modification
// times. Returns false with errno set on the first failure.
bool copy(int from, int to);
// The same copy with the owner, permission bits and times of source, the
// status of from taken before its data was read (reading may change its
// access time).
bool copy(int from, int to, const struct stat& source);

// The same metadata copy between two entries that are not opened (links,
// FIFOs, device and socket nodes), each named inside an open folder and
// never followed: a link's permission bits are not copied, as a link has none
// of its own. Returns false with errno set on the first failure.
bool copyAt(int fromDir, const char* fromName, int toDir, const char* toName);

}  // namespace FileMetadata
