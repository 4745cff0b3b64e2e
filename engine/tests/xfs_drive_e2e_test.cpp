// A drive formatted XFS, used by root, with access control lists in the
// source: XFS shows root each list a second time, as trusted.SGI_ACL_FILE
// or trusted.SGI_ACL_DEFAULT. The drive's copy still matches its source, and
// a copy from XFS carries the lists without those names. The drive is an XFS
// image mounted through a loop device; skipped without the administrator,
// mkfs.xfs or loop devices.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/tree_copy.h"
#include "sim_drive.h"
#include "test_support.h"

namespace {

const char* const mkfsXfs = "/sbin/mkfs.xfs";

std::vector<std::string> attributeNames(const std::string& path) {
  char list[4096];
  const ssize_t size = llistxattr(path.c_str(), list, sizeof list);
  std::vector<std::string> out;
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(list + at)) + 1)
    out.emplace_back(list + at);
  std::sort(out.begin(), out.end());
  return out;
}

void setAttribute(const std::string& path, const char* name, const std::string& value) {
  ASSERT_EQ(lsetxattr(path.c_str(), name, value.data(), value.size(), 0), 0)
      << path << " " << name << ": " << std::strerror(errno);
}

class XfsDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!runningAsRoot()) GTEST_SKIP() << "mounting a loop device needs the administrator";
    if (access(mkfsXfs, X_OK) != 0) GTEST_SKIP() << "mkfs.xfs is not installed (xfsprogs)";
    // The smallest file system mkfs.xfs makes; the image stays sparse.
    writeFile(image, "");
    ASSERT_EQ(truncate(image.c_str(), 300 << 20), 0);
    const ProcessResult made = runProcess({mkfsXfs, "-q", "-f", image});
    ASSERT_EQ(made.status, 0) << made.err;
    const ProcessResult mounted = runProcess({"/bin/mount", "-o", "loop", "--", image, sim.drive});
    if (mounted.status != 0) GTEST_SKIP() << "loop devices are unavailable: " << mounted.err;
    isMounted = true;
  }
  void TearDown() override {
    if (isMounted) runProcess({"/bin/umount", "--", sim.drive});
  }

  SimDrive sim;
  std::string image = sim.home / "drive.xfs";
  bool isMounted = false;
};

TEST_F(XfsDrive, BacksUpAndTestsASourceWithAccessControlLists) {
  sim.trust();
  sim.addDocsAndVault();
  const std::string acl = accessControlList();
  setAttribute(sim.docs + "/a.txt", "system.posix_acl_access", acl);
  setAttribute(sim.docs + "/sub", "system.posix_acl_default", acl);
  writeFile(sim.docs + "/sub/inherits.txt", "gets the folder's list");

  const ProcessResult backup = sim.engine({"run"});
  ASSERT_EQ(backup.status, 0) << sim.record().line();
  EXPECT_EQ(text(sim.record(), "status"), "completed");
  const std::string copy = sim.library + "/" + SimDrive::pathOf(sim.current(), "Docs");
  EXPECT_EQ(attributeNames(copy + "/a.txt"),
            (std::vector<std::string>{"system.posix_acl_access", "trusted.SGI_ACL_FILE"}));

  const ProcessResult audit = sim.engine({"audit"});
  EXPECT_EQ(audit.status, 0) << sim.record().line();
  EXPECT_EQ(text(sim.record(), "status"), "verified");

  // A copy from the drive keeps the lists under their own names only.
  const std::string restored = sim.home / "restored";
  TreeCopy::copy(copy, restored, 2);
  EXPECT_EQ(attributeNames(restored + "/a.txt"),
            std::vector<std::string>{"system.posix_acl_access"});
  EXPECT_EQ(attributeNames(restored + "/sub"),
            std::vector<std::string>{"system.posix_acl_default"});
}

}  // namespace
