// The Linux platform against the real host: an ext4 image mounted through a
// loop device under a temporary folder. Needs the administrator (mount) and
// loop devices; skipped otherwise.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/platform/linux/linux_eject.h"
#include "foundation/platform/linux/linux_host_fixture.h"
#include "foundation/platform/linux/linux_platform.h"
#include "foundation/platform/linux/linux_volumes.h"
#include "foundation/text.h"

namespace {

// An ext4 image made and mounted for the test, unmounted at its end.
class LoopMount : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!runningAsRoot()) GTEST_SKIP() << "mounting a loop device needs the administrator";
    if (access("/sbin/mkfs.ext4", X_OK) != 0) GTEST_SKIP() << "mkfs.ext4 is not installed";
    writeFile(image, "");
    ASSERT_EQ(truncate(image.c_str(), 16 << 20), 0);
    auto made = runProcess({"/sbin/mkfs.ext4", "-q", "-F", "-L", "Halvorn Loop", image});
    ASSERT_EQ(made.status, 0) << made.err;
    makeDirs(mountPoint);
    auto mounted = runProcess({"/bin/mount", "-o", "loop", "--", image, mountPoint});
    if (mounted.status != 0) GTEST_SKIP() << "loop devices are unavailable: " << mounted.err;
    isMounted = true;
  }
  void TearDown() override {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    if (isMounted) runProcess({"/bin/umount", "--", mountPoint});
  }

  TempDir dir;
  std::string image = dir / "image.ext4";
  std::string mountPoint = dir / "mnt";
  bool isMounted = false;
  pid_t child = -1;
};

TEST_F(LoopMount, TheHostDescribesTheMountedImage) {
  LinuxVolumes volumes;
  auto found = volumes.info(mountPoint + "/");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->mount, mountPoint);
  EXPECT_EQ(found->name, "Halvorn Loop");
  ASSERT_TRUE(found->device);
  EXPECT_EQ(found->device->rfind("/dev/loop", 0), 0u) << *found->device;
  EXPECT_EQ(found->internalDisk, true);
  EXPECT_FALSE(found->fileVault);
  EXPECT_FALSE(found->locked);
  EXPECT_TRUE(found->writable);

  // The UUID is the one the file system's own tool reports.
  ASSERT_TRUE(found->uuid);
  auto blkid = runProcess({"/sbin/blkid", "-o", "value", "-s", "UUID", "--", image});
  if (blkid.status == 0) {
    EXPECT_EQ(*found->uuid, Text::upper(Text::trimWhitespaceAndNewlines(blkid.out)));
  }
  auto byUuid = volumes.info(Text::lower(*found->uuid));
  ASSERT_TRUE(byUuid);
  EXPECT_EQ(byUuid->mount, mountPoint);

  auto usage = volumes.usage(mountPoint);
  ASSERT_TRUE(usage);
  EXPECT_GT(usage->first, 8 << 20);

  // The image is attached, under any name that leads to it.
  LinuxPlatform platform;
  EXPECT_TRUE(platform.vaultMounted(image));
  ASSERT_EQ(symlink(image.c_str(), (dir / "link.ext4").c_str()), 0);
  EXPECT_TRUE(platform.vaultMounted(dir / "link.ext4"));
  EXPECT_FALSE(platform.vaultMounted(dir / "other.ext4"));

  auto remounted = runProcess({"/bin/mount", "-o", "remount,ro", "--", mountPoint});
  ASSERT_EQ(remounted.status, 0) << remounted.err;
  EXPECT_FALSE(volumes.info(mountPoint)->writable);
}

TEST_F(LoopMount, EjectionNamesTheProcessKeepingTheVolumeBusyThenUnmountsIt) {
  LinuxRoot host;
  std::string device = *LinuxVolumes().info(mountPoint)->device;
  child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(mountPoint.c_str()) == 0) execl("/bin/sleep", "sleep", "60", nullptr);
    _exit(127);
  }
  // The child is seen once it stands in the mount (its cwd changes before exec).
  std::optional<std::string> dissent;
  for (int i = 0; i < 200 && !dissent; ++i) {
    dissent = LinuxEject::dissent(host, device);
    if (!dissent) usleep(10000);
  }
  ASSERT_TRUE(dissent);
  EXPECT_EQ(
      dissent->rfind(
          "Unmount of " + mountPoint + " dissented by PID " + std::to_string(child) + " (", 0),
      0u)
      << *dissent;

  if (access(LinuxEject::udisksctlPath, X_OK) == 0) return;  // ejecting would use the disk manager
  auto run = [](const std::vector<std::string>& arguments, double) -> std::optional<StepOutcome> {
    ProcessResult result = runProcess(arguments);
    return StepOutcome{result.status, result.out, result.err};
  };
  auto refused = LinuxEject::eject<StepOutcome>(host, device, run, 90);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->code, 0);
  EXPECT_NE(refused->stderr.find("dissented by PID " + std::to_string(child) + " ("),
            std::string::npos)
      << refused->stderr;

  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  child = -1;
  auto ejected = LinuxEject::eject<StepOutcome>(host, device, run, 90);
  ASSERT_TRUE(ejected);
  EXPECT_EQ(ejected->code, 0) << ejected->stderr;
  isMounted = ejected->code != 0;
  EXPECT_NE(LinuxVolumes().info(mountPoint)->mount, mountPoint);
}

}  // namespace
