/*
 * Checks the ejection plans, the search for busy processes and the eject() loop against a host
 * tree built in a temporary folder, so no real device or tool is touched. Desk supplies the
 * drives, and its withUdisks() decides which of the two plans commands() returns. FakeRunner takes
 * the place of the tools with scripted answers and keeps what it was asked to run. Since it
 * unmounts nothing, the tree stays the same through a whole ejection.
 */
#include "foundation/platform/linux/linux_eject.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <utility>

#include "foundation/platform/linux/linux_host_fixture.h"
#include "foundation/platform/linux/linux_processes.h"

namespace {

using Runs = std::vector<std::vector<std::string>>;

// Both are folders below sys/devices. Desk links only the two ports under the hub to the usb bus,
// while every disk it makes has a removable flag of 0.
const std::string usbHub = "pci0000:00/0000:00:14.0/usb2";
const std::string nvme = "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0";

// An encrypted USB drive mounted twice, an unencrypted USB stick and an
// internal data partition.
struct Desk : LinuxHostFixture {
  Desk() {
    bus(usbHub + "/2-1", "usb");
    bus(usbHub + "/2-2", "usb");
    disk("sdb", "8:16", usbHub + "/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0");
    partition("sdb", "sdb1", "8:17");
    // Stacks dm-1 on sdb1, which lies on sdb, so one ejection has to deal with three different
    // devices.
    mapping("dm-1", "254:1", "luks-b", "CRYPT-LUKS2-0123-luks-b", {"sdb1"});
    mount("254:1", "/media/me/Backup", "ext4", "/dev/mapper/luks-b");
    // The kernel writes a space in the mount table as \040; the plans and messages must show the
    // decoded path, "/mnt/also here".
    mount("254:1", "/mnt/also\\040here", "ext4", "/dev/mapper/luks-b");
    disk("sdc", "8:32", usbHub + "/2-2/2-2:1.0/host7/target7:0:0/7:0:0:0");
    partition("sdc", "sdc1", "8:33");
    mount("8:33", "/media/me/-STICK", "vfat", "/dev/sdc1");
    disk("nvme0n1", "259:0", nvme);
    partition("nvme0n1", "nvme0n1p3", "259:3");
    mount("259:3", "/mnt/data", "ext4", "/dev/nvme0n1p3");
  }
  // Must be called before the plan is read. The execute permission matters because hasUdisks()
  // asks for it; the script itself is never run.
  void withUdisks() {
    file("usr/bin/udisksctl", "#!/bin/sh\n");
    chmod(path("usr/bin/udisksctl").c_str(), 0755);
  }
};

// Takes the full node path and spells out the tool's path, so a change to either the constant or
// the argument order in the plan shows up as a failure.
std::vector<std::string> udisks(const std::string& verb, const std::string& device) {
  return {"/usr/bin/udisksctl", verb, "--no-user-interaction", "--block-device=" + device};
}

TEST(LinuxEject, UnmountsEveryMountPointLatestFirstWithoutTheDiskManager) {
  Desk host;
  LinuxRoot root(host.root());
  // "/mnt/also here" was mounted second and therefore comes first.
  EXPECT_EQ(
      LinuxEject::commands(root, "/dev/dm-1"),
      (Runs{{"/bin/umount", "--", "/mnt/also here"}, {"/bin/umount", "--", "/media/me/Backup"}}));
  EXPECT_EQ(LinuxEject::commands(root, "/dev/sdc1"),
            (Runs{{"/bin/umount", "--", "/media/me/-STICK"}}));
  // A node the host lacks and a name that is no /dev path both give an empty plan.
  EXPECT_EQ(LinuxEject::commands(root, "/dev/sdz1"), Runs{});
  EXPECT_EQ(LinuxEject::commands(root, "disk4s1"), Runs{});
}

TEST(LinuxEject, TheDiskManagerUnmountsLocksAndPowersOffExternalDisks) {
  Desk host;
  host.withUdisks();
  LinuxRoot root(host.root());
  // Each step names another layer: the mapping is unmounted, its container sdb1 locked, and the
  // whole disk sdb powered off.
  EXPECT_EQ(LinuxEject::commands(root, "/dev/dm-1"),
            (Runs{udisks("unmount", "/dev/dm-1"), udisks("lock", "/dev/sdb1"),
                  udisks("power-off", "/dev/sdb")}));
  EXPECT_EQ(LinuxEject::commands(root, "/dev/sdc1"),
            (Runs{udisks("unmount", "/dev/sdc1"), udisks("power-off", "/dev/sdc")}));
  // An internal disk keeps its power.
  EXPECT_EQ(LinuxEject::commands(root, "/dev/nvme0n1p3"),
            (Runs{udisks("unmount", "/dev/nvme0n1p3")}));
}

TEST(LinuxEject, DissentNamesTheFirstProcessUsingTheVolume) {
  Desk host;
  host.process(1, {"/sbin/init"});
  // This folder merely begins with the same letters as the mount point. A plain prefix comparison
  // would wrongly report PID 90 ahead of 120.
  host.process(90, {"/usr/bin/less"}, "/media/me/Backupfoo",
               {"/media/me/Backupfoo/notes", "socket:[1234]"});
  // The current folder is elsewhere, so only the open file ties this process to the volume. The
  // kernel adds " (deleted)" to the link of an open file that has been removed.
  host.process(120, {"/usr/bin/rsync", "-a"}, "/home/me",
               {"/media/me/Backup/Halvorn Backup/x (deleted)"});
  // Uses the second mount point, which dissent() never reaches because the first already has a
  // user.
  host.process(130, {"/usr/bin/vim"}, "/mnt/also here/Points");
  LinuxRoot root(host.root());
  EXPECT_EQ(LinuxEject::dissent(root, "/dev/dm-1"),
            "Unmount of /media/me/Backup dissented by PID 120 (/usr/bin/rsync)");
  EXPECT_EQ(LinuxEject::dissent(root, "/dev/sdc1"), std::nullopt);
}

// PID 10 is found by its current folder, 11 by its executable, 12 by an open file and 13 by a
// mapped library. PID 14 maps only its heap and must be left out.
TEST(LinuxEject, ProcessesUsingAFolderBySeveralMeans) {
  LinuxHostFixture host;
  host.process(10, {"/usr/bin/sleep"}, "/media/me/Backup");
  host.process(11, {"/media/me/Backup/tool"});
  host.process(12, {"/usr/bin/python3"}, "/", {"/dev/null", "/media/me/Backup/log"});
  // The library's path contains a space, so the path column has to be read to the end of the line.
  host.process(13, {"/usr/bin/app"}, "/", {},
               "55d0c-55d0d r-xp 00000000 fd:01 1234                       /usr/bin/app\n"
               "7f000-7f001 r--p 00000000 fd:02 77                         /media/me/Backup/lib "
               "with space.so\n");
  host.process(14, {"/usr/bin/app"}, "/", {},
               "7f000-7f001 rw-p 00000000 00:00 0                          [heap]\n");
  // A process whose executable cannot be read is named by its first argument.
  host.process(15, {"/usr/bin/hidden"}, "/media/me/Backup");
  ::unlink(host.path("proc/15/exe").c_str());
  auto found = LinuxProcesses::usingFolder(LinuxRoot(host.root()), "/media/me/Backup");
  EXPECT_EQ(found, (std::vector<LinuxProcesses::Process>{{10, "/usr/bin/sleep"},
                                                         {11, "/media/me/Backup/tool"},
                                                         {12, "/usr/bin/python3"},
                                                         {13, "/usr/bin/app"},
                                                         {15, "/usr/bin/hidden"}}));
}

// Stands in for the tool runner: answers each run in turn, records the runs.
struct FakeRunner {
  explicit FakeRunner(std::vector<std::optional<StepOutcome>> answers = {})
      : answers(std::move(answers)) {}
  std::vector<std::optional<StepOutcome>> answers;
  Runs runs;
  std::vector<double> secondsLeft;
  // The run is recorded before its answer is looked up, so the first call reads answer 0. A run
  // beyond the scripted answers makes at() throw, which fails the test.
  std::optional<StepOutcome> operator()(const std::vector<std::string>& arguments, double left) {
    runs.push_back(arguments);
    secondsLeft.push_back(left);
    return answers.at(runs.size() - 1);
  }
};

std::optional<StepOutcome> ejectWith(const LinuxRoot& root, const std::string& device,
                                     FakeRunner& runner, double timeout = 90) {
  // eject() takes its runner as const, but FakeRunner changes as it is called. The lambda holds it
  // by reference, which also leaves the recorded runs in the caller's object.
  return LinuxEject::eject<StepOutcome>(
      root, device, [&](const auto& arguments, double left) { return runner(arguments, left); },
      timeout);
}

TEST(LinuxEject, EjectRunsEveryStepWithinOneTimeOut) {
  Desk host;
  host.withUdisks();
  LinuxRoot root(host.root());
  FakeRunner runner{{StepOutcome{0, "Unmounted /dev/dm-1.\n", ""},
                     StepOutcome{0, "Locked /dev/sdb1.", ""}, StepOutcome{0, "", ""}}};
  // The first output already ends its line, so no second break is added; the empty third output
  // adds nothing, not even a break.
  EXPECT_EQ(ejectWith(root, "/dev/dm-1", runner),
            (StepOutcome{0, "Unmounted /dev/dm-1.\nLocked /dev/sdb1.", ""}));
  EXPECT_EQ(runner.runs, LinuxEject::commands(root, "/dev/dm-1"));
  // The time left is measured on the real clock, so only its bounds can be checked.
  for (double left : runner.secondsLeft) {
    EXPECT_GT(left, 0);
    EXPECT_LE(left, 90);
  }
}

TEST(LinuxEject, AFailedUnmountEndsTheEjectionNamingTheBusyProcess) {
  Desk host;
  host.withUdisks();
  host.process(120, {"/usr/bin/rsync", "-a"}, "/media/me/Backup/Halvorn Backup");
  LinuxRoot root(host.root());

  FakeRunner busy{{StepOutcome{1, "", "Error unmounting /dev/dm-1: target is busy\n"}}};
  EXPECT_EQ(ejectWith(root, "/dev/dm-1", busy),
            (StepOutcome{1, "",
                         "Error unmounting /dev/dm-1: target is busy\n"
                         "Unmount of /media/me/Backup dissented by PID 120 (/usr/bin/rsync)"}));
  // The refused unmount is the only run; lock and power-off are not tried.
  EXPECT_EQ(busy.runs.size(), 1u);

  // Only the unmount names a process; a later step's failure stands alone.
  FakeRunner lockFails{{StepOutcome{0, "", ""}, StepOutcome{2, "", "Error locking"}}};
  // The same process still sits in the volume, yet it goes unnamed because the failed step was a
  // lock.
  EXPECT_EQ(ejectWith(root, "/dev/dm-1", lockFails), (StepOutcome{2, "", "Error locking"}));
  EXPECT_EQ(lockFails.runs.size(), 2u);
}

TEST(LinuxEject, TimeOutsAndMissingDevices) {
  Desk host;
  LinuxRoot root(host.root());
  // Without the disk manager the two mount points make two steps. The first succeeds and the
  // second gives no outcome, so the whole result is absent and the first step's output is dropped.
  FakeRunner hangs{{StepOutcome{0, "", ""}, std::nullopt}};
  EXPECT_EQ(ejectWith(root, "/dev/dm-1", hangs), std::nullopt);
  FakeRunner unused;
  // With a time-out of 0 the deadline has passed before the first step, so the runner is not
  // called.
  EXPECT_EQ(ejectWith(root, "/dev/dm-1", unused, 0), std::nullopt);
  // An empty plan is answered before the loop, so this is a result with code 1 and not a time-out.
  EXPECT_EQ(ejectWith(root, "/dev/sdz9", unused),
            (StepOutcome{1, "", "No mounted volume on /dev/sdz9"}));
  EXPECT_TRUE(unused.runs.empty());
}

}  // namespace
