/*
 * Checks the metadata copy and the immutable flag on real files in a temporary folder, since both
 * depend on what the kernel and the file system do. The copy tests prepare a source and a
 * destination that differ, copy through open descriptors and read the result back by path. A test
 * skips itself where the file system or the user's rights do not allow its setup.
 */
#include "foundation/file_metadata.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/fd.h"
#include "test_support.h"

namespace {

// A POSIX access control list as Linux stores it in system.posix_acl_*.
std::string acl(
    std::initializer_list<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>> entries) {
  // Grows to 4 bytes of header and 8 for each entry, so five entries make 44 bytes.
  std::string bytes;
  const auto put = [&](std::uint64_t value, int size) {
    // Lowest byte first, whatever the host's byte order: put(65534, 4) appends fe ff 00 00.
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  put(2, 4);  // version
  for (auto [tag, perm, id] : entries) {
    put(tag, 2);
    put(perm, 2);
    put(id, 4);
  }
  return bytes;
}
// Fills the id of entries that name no particular user or group.
const std::uint32_t noId = 0xffffffff;
// user::rw- user:65534:r-- group::r-- mask::r-- other::---
const std::string readerAcl =
    acl({{0x01, 6, noId}, {0x02, 4, 65534}, {0x04, 4, noId}, {0x10, 4, noId}, {0x20, 0, noId}});

std::string attribute(const std::string& path, const char* name) {
  std::string value(4096, '\0');
  // A value over 4096 bytes fails with ERANGE and so reads as "(error)", not as a shortened value.
  ssize_t n = lgetxattr(path.c_str(), name, value.data(), value.size());
  if (n < 0) return errno == ENODATA ? "(none)" : "(error)";
  value.resize(static_cast<std::size_t>(n));
  return value;
}

void copyMetadata(const std::string& from, const std::string& to) {
  UniqueFd in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  UniqueFd out(open(to.c_str(), O_RDWR | O_CLOEXEC));
  // A failed assertion leaves only this helper; the calling test goes on to its own checks.
  ASSERT_TRUE(in && out);
  ASSERT_TRUE(FileMetadata::copy(in.get(), out.get())) << std::strerror(errno);
}

TEST(FileMetadataCopy, AccessControlListsBothWays) {
  TempDir dir;
  writeFile(dir / "src", "x", 0640);
  if (setxattr((dir / "src").c_str(), "system.posix_acl_access", readerAcl.data(), readerAcl.size(),
               0) != 0)
    GTEST_SKIP() << "this file system keeps no access control lists: " << std::strerror(errno);
  writeFile(dir / "dst", "x", 0600);
  copyMetadata(dir / "src", dir / "dst");
  EXPECT_EQ(attribute(dir / "dst", "system.posix_acl_access"), readerAcl);
  // With a mask the group bits of the mode show the mask: owner 6, mask 4 and other 0 give 0640.
  EXPECT_EQ(fileMode(dir / "dst"), 0640);

  // A destination that inherited a list from its folder ends with none, like its source.
  makeDirs(dir / "inheriting");
  ASSERT_EQ(setxattr((dir / "inheriting").c_str(), "system.posix_acl_default", readerAcl.data(),
                     readerAcl.size(), 0),
            0);
  writeFile(dir / "plain", "x", 0600);
  writeFile(dir / "inheriting/dst", "x", 0600);
  // Without an inherited list here, the check after the copy would pass even if the copy removed
  // nothing.
  ASSERT_NE(attribute(dir / "inheriting/dst", "system.posix_acl_access"), "(none)");
  copyMetadata(dir / "plain", dir / "inheriting/dst");
  EXPECT_EQ(attribute(dir / "inheriting/dst", "system.posix_acl_access"), "(none)");
  EXPECT_EQ(fileMode(dir / "inheriting/dst"), 0600);
}

TEST(FileMetadataCopy, OwnerAndSetIdBits) {
  if (!runningAsRoot()) GTEST_SKIP() << "only root can give a file to another user";
  TempDir dir;
  writeFile(dir / "src", "x");
  // The owner is set before the mode, since a later chown would clear the set-user-ID bit the test
  // needs.
  ASSERT_EQ(chown((dir / "src").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod((dir / "src").c_str(), 04755), 0);
  writeFile(dir / "dst", "x", 0600);
  copyMetadata(dir / "src", dir / "dst");
  struct stat st;
  ASSERT_EQ(stat((dir / "dst").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 04755u);  // the change of owner did not clear it
}

TEST(FileMetadataImmutable, SetShowAndClear) {
  TempDir dir;
  writeFile(dir / "f", "x");
  UniqueFd folder(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  try {
    FileMetadata::setUserImmutable(folder.get(), "f", true, dir / "f");
  } catch (const OSError& e) {
    GTEST_SKIP() << "the file system refuses the immutable flag: " << e.what();
  }
  FileMetadata::Status status;
  ASSERT_TRUE(FileMetadata::statusAt(folder.get(), "f", status));
  EXPECT_TRUE(status.userImmutable());
  EXPECT_NE(unlink((dir / "f").c_str()), 0);
  // The kernel refuses to unlink an immutable file even for root, so the flag has to go before the
  // file can.
  FileMetadata::setUserImmutable(folder.get(), "f", false, dir / "f");
  ASSERT_TRUE(FileMetadata::statusAt(folder.get(), "f", status));
  EXPECT_FALSE(status.userImmutable());
  EXPECT_EQ(unlink((dir / "f").c_str()), 0);

  // Only files and folders are ever opened to change the flag.
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  try {
    // The refusal comes from the entry's type in its status, before any open, so clearing fails
    // just as setting would.
    FileMetadata::setUserImmutable(folder.get(), "pipe", false, dir / "pipe");
    FAIL();
  } catch (const OSError& e) {
    EXPECT_EQ(e.number(), EPERM);
  }
}

}  // namespace
