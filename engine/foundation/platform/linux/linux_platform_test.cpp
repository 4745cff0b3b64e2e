/*
 * Checks LinuxPlatform against small fixture trees that stand in for the host's proc, sys and dev
 * folders. Each test lays out disks, mounts, processes or loop devices first, then builds a
 * platform on the fixture's root and compares its answers or the text of its failures. The paths
 * asked about are real ones in temporary folders, because links are resolved on the real file
 * system, while the facts about volumes come from the fixture. HOME is redirected for each test,
 * as the former scripts and the lock folder are looked for below it.
 */
#include "foundation/platform/linux/linux_platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "foundation/errors.h"
#include "foundation/platform/linux/linux_host_fixture.h"
#include "foundation/platform/simulated/simulated_platform.h"
#include "foundation/platform/tree_copy_tool.h"

namespace {

// Device folders as sysfs lays them out. The second passes through usb2/2-1, the folder that the
// tests register as a USB device with host.bus, so that a disk below it is recognised as external.
const std::string nvme = "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0";
const std::string usbDisk = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0";

// The failure an action throws, as "<kind>: <message>".
std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RuntimeFailure& e) {
    return e.kind + ": " + e.message;
  } catch (const Disconnected& e) {
    return "Disconnected: " + e.message;
  }
  // Reached only when the action returns normally; an exception of another type passes through and
  // fails the test.
  return "(no failure)";
}

// HOME points at a temporary folder for the test and is restored after it.
class LinuxPlatformTest : public ::testing::Test {
 protected:
  TempDir home;
  // Declared after home because it reads home's path when it is built. Members are destroyed in
  // reverse order, so HOME is put back before the temporary folder goes.
  ScopedEnv homeVariable{"HOME", home.path().c_str()};
  LinuxHostFixture host;
};

// --- The state folder's volume ---------------------------------------------

TEST_F(LinuxPlatformTest, StagingNeedsAnInternalDmCryptVolume) {
  struct Case {
    std::string what;
    std::function<void(LinuxHostFixture&)> root;  // mounts "/"
    std::string failure;
  };
  auto internalDisk = [](LinuxHostFixture& h) {
    h.disk("nvme0n1", "259:0", nvme);
    h.partition("nvme0n1", "nvme0n1p2", "259:2");
  };
  auto usbDrive = [](LinuxHostFixture& h) {
    h.bus("pci0000:00/0000:00:14.0/usb2/2-1", "usb");
    h.disk("sdb", "8:16", usbDisk);
    h.partition("sdb", "sdb1", "8:17");
  };
  // The first two cases pass and the others each break one condition. The unencrypted disk and the
  // USB drive share a message, since the platform tests both conditions in one step. The memory
  // file system has a mount but no block device, which is a Disconnected failure, and without a
  // mount table no volume is found at all.
  std::vector<Case> cases = {
      {"encrypted internal disk",
       [&](auto& h) {
         internalDisk(h);
         h.mapping("dm-0", "254:0", "root_crypt", "CRYPT-LUKS2-0123-root_crypt", {"nvme0n1p2"});
         h.mount("254:0", "/", "ext4", "/dev/mapper/root_crypt");
       },
       "(no failure)"},
      {"LVM on an encrypted internal disk",
       [&](auto& h) {
         internalDisk(h);
         h.mapping("dm-0", "254:0", "root_crypt", "CRYPT-LUKS2-0123-root_crypt", {"nvme0n1p2"});
         // The mounted dm-1 is a plain LVM mapping; the encryption lies one layer down, in dm-0 on
         // nvme0n1p2. The case passes only if the layers below the mounted device are followed.
         h.mapping("dm-1", "254:1", "vg-root", "LVM-0123", {"dm-0"});
         h.mount("254:1", "/", "ext4", "/dev/mapper/vg-root");
       },
       "(no failure)"},
      {"unencrypted internal disk",
       [&](auto& h) {
         internalDisk(h);
         h.mount("259:2", "/", "ext4", "/dev/nvme0n1p2");
       },
       "RuntimeError: Internal staging requires an internal volume encrypted with dm-crypt (for "
       "example LUKS)"},
      {"encrypted USB drive",
       [&](auto& h) {
         usbDrive(h);
         // Encrypted just like the first case, so the refusal can come only from the USB drive
         // underneath.
         h.mapping("dm-0", "254:0", "luks-b", "CRYPT-LUKS2-0123-luks-b", {"sdb1"});
         h.mount("254:0", "/", "ext4", "/dev/mapper/luks-b");
       },
       "RuntimeError: Internal staging requires an internal volume encrypted with dm-crypt (for "
       "example LUKS)"},
      {"memory file system", [&](auto& h) { h.mount("0:30", "/", "tmpfs", "tmpfs"); },
       "Disconnected: Unable to identify the volume"},
      {"no mount table", [&](auto&) {}, "RuntimeError: Unable to locate internal staging volume"},
  };
  for (const auto& c : cases) {
    // A new fixture for each case keeps the disks and mounts of one case out of the next.
    LinuxHostFixture fixture;
    c.root(fixture);
    LinuxPlatform platform(fixture.root());
    // The home folder is an absolute path, so the mount at "/" in the fixture holds it wherever
    // the temporary folder really lies.
    EXPECT_EQ(failureOf([&] { platform.encryptedLocal(home.path()); }), c.failure) << c.what;
  }
}

TEST_F(LinuxPlatformTest, StagingOnAMissingFolderCannotBeLocated) {
  host.disk("nvme0n1", "259:0", nvme);
  // The mapping lies on the whole disk, without a partition. This volume would be accepted, so the
  // failure below comes from the missing folder alone.
  host.mapping("dm-0", "254:0", "root_crypt", "CRYPT-LUKS2-0123-root_crypt", {"nvme0n1"});
  host.mount("254:0", "/", "ext4", "/dev/mapper/root_crypt");
  LinuxPlatform platform(host.root());
  EXPECT_EQ(failureOf([&] { platform.encryptedLocal(home / "missing"); }),
            "RuntimeError: Unable to locate internal staging volume");
  // The folder is found through a link to it.
  ASSERT_EQ(symlink(home.path().c_str(), (home / "link").c_str()), 0);
  EXPECT_EQ(failureOf([&] { platform.encryptedLocal(home / "link"); }), "(no failure)");
}

// --- Former-edition jobs ------------------------------------------------------

TEST_F(LinuxPlatformTest, LegacyBusyMatchesTheFormerScriptsExactlyAsTheProcessListShowsThem) {
  std::string script = home / ".local/bin/larkspan.sh";
  std::string gitScript = home / ".local/bin/larkspan-git.sh";
  struct Case {
    std::vector<std::string> arguments;
    bool busy;
  };
  // Blanks around the whole command line do not matter, as the fourth case shows. The shell must
  // be one of the expected full paths: "bash" without its folder and /bin/zsh do not match. An
  // added argument such as "--now" makes it another command.
  std::vector<Case> cases = {
      {{"/bin/bash", script}, true},
      {{"/bin/sh", gitScript}, true},
      {{script}, true},
      {{"  /bin/bash", script + "\t"}, true},
      {{"/bin/zsh", script}, false},
      {{"/bin/bash", script, "--now"}, false},
      {{"bash", script}, false},
      {{"/bin/bash", home / ".local/bin/other.sh"}, false},
  };
  for (const auto& c : cases) {
    LinuxHostFixture fixture;
    fixture.process(1, {"/sbin/init"});
    // Its command line is empty, which must neither match nor stop the scan before process 4242.
    fixture.process(2, {});  // a kernel thread
    fixture.process(4242, c.arguments);
    LinuxPlatform platform(fixture.root());
    EXPECT_EQ(platform.legacyBusy(), c.busy) << c.arguments.front() << " " << c.arguments.back();
  }
}

TEST_F(LinuxPlatformTest, LegacyBusyFailsWithoutAProcessList) {
  // The fixture has no process entered, so proc cannot be listed; that must be a failure and not
  // the answer "not busy".
  LinuxPlatform platform(host.root());
  EXPECT_EQ(failureOf([&] { platform.legacyBusy(); }),
            "RuntimeError: Cannot check for an existing backup process");
}

// --- Attached disk images --------------------------------------------------------

TEST_F(LinuxPlatformTest, VaultMountedComparesLoopBackingFilesWithLinksResolved) {
  TempDir images;
  writeFile(images / "Vault.img", "image");
  writeFile(images / "Other.img", "image");
  ASSERT_EQ(symlink((images / "Vault.img").c_str(), (images / "Vault link").c_str()), 0);
  // The wanted image is on the second device, so the search has to go past a loop device that
  // holds another file.
  host.loop("loop0", "7:0", images / "Other.img");
  host.loop("loop1", "7:1", images / "Vault.img");
  host.file("sys/block/loop2/loop/backing_file", "");  // a loop device without a file
  LinuxPlatform platform(host.root());
  EXPECT_TRUE(platform.vaultMounted(images / "Vault.img"));
  EXPECT_TRUE(platform.vaultMounted(images / "Vault link"));
  EXPECT_FALSE(platform.vaultMounted(images / "Third.img"));

  // Without any device in the fixture sys/block cannot be listed, which differs from a list that
  // has no matching loop device.
  LinuxHostFixture bare;
  EXPECT_EQ(failureOf([&] { LinuxPlatform(bare.root()).vaultMounted(images / "Vault.img"); }),
            "RuntimeError: Cannot establish whether the vault is mounted");
}

// --- The rest ------------------------------------------------------------------------

TEST_F(LinuxPlatformTest, CopiesTreesWithItsOwnToolLikeTheSimulatedPlatform) {
  LinuxPlatform platform(host.root());
  // The tool lies beside the program that runs it (here the tests').
  const std::string tool = treeCopyTool();
  EXPECT_EQ(tool.substr(tool.rfind('/')), "/halvorn-tree-copy");
  EXPECT_EQ(access(tool.c_str(), X_OK), 0) << tool;
  // A source that starts with a dash shows why "--" comes first: it ends the options, so "-src" is
  // taken as a path.
  EXPECT_EQ(platform.copyTreeCommand("-src", "/dst"),
            (std::vector<std::string>{tool, "--", "-src", "/dst"}));
  // An empty volume list is enough here, as the copy command does not depend on the volumes.
  writeFile(host.path("volumes.json"), R"({"volumes": []})");
  SimulatedPlatform simulated(host.path("volumes.json"));
  EXPECT_EQ(simulated.copyTreeCommand("-src", "/dst"), platform.copyTreeCommand("-src", "/dst"));
}

TEST_F(LinuxPlatformTest, EjectInfoNamesTheVolumeAtAMountOrRefuses) {
  host.bus("pci0000:00/0000:00:14.0/usb2/2-1", "usb");
  host.disk("sdb", "8:16", usbDisk);
  host.uuidLink("0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01", "sdb");
  // The file system lies on the whole disk sdb, so the device number 8:16 leads to /dev/sdb and
  // not to a partition.
  host.mount("8:16", "/media/me/Backup", "ext4", "/dev/sdb");
  LinuxPlatform platform(host.root());
  EXPECT_EQ(platform.info("/media/me/Backup").device, "/dev/sdb");
  EXPECT_EQ(failureOf([&] { platform.info("relative/path"); }),
            "Disconnected: Unable to identify the volume");
  // The lock folder is the one under HOME although another path is given.
  EXPECT_EQ(platform.lockDirectory("/elsewhere"), home / ".local/share/Halvorn Backup");
}

}  // namespace
