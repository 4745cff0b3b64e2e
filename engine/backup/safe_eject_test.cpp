/*
 * Runs whole ejections against a fake platform whose drive is a temporary folder: the lock, the
 * stat calls and "ejection.log" are real, while the disk tool's answers are scripted. The fixture
 * records the printed lines, the pauses and the devices handed to the tool, and the tests compare
 * these records. To change the drive in the middle of a run, a test hooks drive() and counts its
 * calls. The failure texts of both platforms are checked apart from the fixture.
 */
#include "backup/safe_eject.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <tuple>

#include "backup/global_lock.h"
#include "foundation/errors.h"
#include "foundation/platform/common_platform.h"
#include "foundation/platform/platform_text.h"
#include "test_support.h"

namespace {

// Upper case here and lower case in the settings below, so each successful ejection also shows
// that the case of a UUID does not matter.
constexpr const char* driveUUID = "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01";

// A platform whose one trusted drive is a folder; the test changes its facts.
class FakeEjectPlatform : public CommonPlatform {
 public:
  std::string lockFolder;
  std::string mount;
  // info() returns these as they are at the time of the call, so a change between two calls looks
  // like a changed drive.
  VolumeInfo facts;
  bool legacy = false;
  std::function<void()> onDrive;  // runs on each drive() call

  // An ejection that asked for the volumes would end in a reported failure and so break the
  // expected lines.
  Volumes& volumes() override { throw std::logic_error("not used by ejection"); }
  std::string lockDirectory(const std::string&) override { return lockFolder; }
  void encryptedLocal(const std::string&) override {}
  std::string drive(const JSON&) override {
    // The hook runs before the folder is looked for, so what it removes or replaces already counts
    // for this call.
    if (onDrive) onDrive();
    if (!exists(mount)) throw Disconnected("Approved drive is not mounted");
    return mount;
  }
  bool legacyBusy() override { return legacy; }
  bool vaultMounted(const std::string&) override { return false; }
  std::vector<std::string> copyTreeCommand(const std::string&, const std::string&) override {
    return {};
  }
  VolumeInfo info(const std::string&) override { return facts; }
  // The tests hand safeEject their own ejector.
  std::optional<EjectOutcome> ejectVolume(const std::string&) override { return std::nullopt; }
};

class EjectTest : public ::testing::Test {
 protected:
  TempDir home;
  FakeEjectPlatform platform;
  // Members are initialised in the order of their declaration, so home has to stay above this one.
  std::string state = home / "state";
  JSON cfg = JSON::object(
      {{"drives",
        JSON::array({JSON::object({{"uuid", "0d1a5c2e-7b44-4f1e-9c3a-2b8e6f1d9a01"}})})}});
  std::vector<std::string> lines;
  std::vector<int> sleeps;
  std::vector<std::optional<Eject::Outcome>> outcomes;  // answered in turn by the ejector
  std::vector<std::string> ejected;                     // devices handed to the ejector

  // The table tests call this again to restore the drive's folder and facts between cases. It
  // leaves lines, ejected, sleeps, legacy and onDrive alone, so those tests reset what they use.
  void SetUp() override {
    makeDirs(state);
    platform.lockFolder = home / "lock";
    platform.mount = home / "Backup A";
    makeDirs(platform.mount);
    platform.facts.uuid = driveUUID;
    platform.facts.mount = platform.mount;
    platform.facts.device = "disk4s1";
    platform.facts.internalDisk = false;
    platform.facts.fileVault = true;
    platform.facts.writable = true;
  }

  int eject() {
    return Eject::safeEject(
        cfg, state, platform, {},
        [this](const std::string& device) {
          ejected.push_back(device);
          // The number of runs so far picks the answer, which is why ejected must be cleared
          // before another ejection in the same test. A run beyond the scripted answers throws
          // from at(), and safeEject reports that as a failure.
          auto next = outcomes.at(ejected.size() - 1);
          return next;
        },
        [this](int s) { sleeps.push_back(s); },
        [this](const std::string& line) { lines.push_back(line); });
  }
  std::string last() const { return lines.empty() ? "" : lines.back(); }
  // The texts of "ejection.log", each line checked for its time stamp.
  std::vector<std::string> logged() const {
    const std::string log = readFile(state + "/ejection.log");
    // The dot matches no line break, so a raw carriage return inside a record fails the match.
    const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+00:00 (.*))");
    std::vector<std::string> texts;
    std::size_t start = 0;
    for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
      std::smatch m;
      const std::string text = log.substr(start, end - start);
      EXPECT_TRUE(std::regex_match(text, m, line)) << text;
      texts.push_back(m[1]);
    }
    // The loop takes only records that end in a line feed; this shows that nothing unfinished
    // follows the last one.
    EXPECT_EQ(start, log.size());
    return texts;
  }
};

TEST_F(EjectTest, EjectsAndLogsEveryLine) {
  outcomes = {Eject::Outcome{0, "  Disk disk4s1 ejected\n", ""}};
  EXPECT_EQ(eject(), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"Ejection requested.", "Ejection attempt 1/3",
                                             "diskutil exit code: 0", "Disk disk4s1 ejected",
                                             "Recovery drive ejected. Safe to unplug."}));
  EXPECT_EQ(ejected, std::vector<std::string>{"disk4s1"});

  // Printed lines and log records must carry the same texts in the same order.
  EXPECT_EQ(logged(), lines);
  EXPECT_EQ(fileMode(state + "/ejection.log"), 0600);
  // The lock was released.
  EXPECT_TRUE(GlobalLock::tryAcquire(platform.lockFolder));
}

// A tool that could not start (code -1) is retried like one that failed. The pauses are only
// recorded, so the test does not wait; three attempts have two pauses between them.
TEST_F(EjectTest, RetriesAfterPausesUntilTheToolSucceeds) {
  outcomes = {Eject::Outcome{1, "", "busy\n"},
              Eject::Outcome{-1, "", "/usr/sbin/diskutil could not start"},
              Eject::Outcome{0, "", ""}};
  EXPECT_EQ(eject(), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Ejection requested.", "Ejection attempt 1/3", "diskutil exit code: 1",
                       "busy", "Ejection attempt 2/3", "diskutil exit code: -1",
                       "/usr/sbin/diskutil could not start", "Ejection attempt 3/3",
                       "diskutil exit code: 0", "Recovery drive ejected. Safe to unplug."}));
  EXPECT_EQ(sleeps, (std::vector<int>{3, 3}));
}

TEST_F(EjectTest, ThreeFailuresNameTheProcessThatKeepsTheDiskBusy) {
  const std::string dissent =
      "Unmount of disk4 failed: at least one volume could not be unmounted\n"
      "Unmount was dissented by PID 4242 (%s)\n";
  // Puts the path in place of "%s" in the sample output and returns it as the standard error of a
  // failed run.
  const auto busy = [&](const std::string& path) {
    std::string text = dissent;
    text.replace(text.find("%s"), 2, path);
    return Eject::Outcome{1, "", text};
  };
  struct Case {
    std::vector<std::optional<Eject::Outcome>> outcomes;
    std::optional<std::string> dissenter;  // the one the failure names
  };
  const std::string diskImages =
      "/System/Library/PrivateFrameworks/DiskImages.framework/Resources/diskimagesiod";
  // In the first case the second run's process replaces the first's and survives a third run that
  // names none. The second case has silent output in the middle and a path with a space. The third
  // has empty brackets, an unclosed bracket and a bracket before the marker, none of which names a
  // process.
  const Case cases[] = {
      {{busy("/usr/bin/true"), busy(diskImages), Eject::Outcome{1, "", "no dissenter this time"}},
       diskImages},
      {{busy("/usr/bin/true"), Eject::Outcome{1, "", ""},
        busy("/Applications/Photo Tool.app/Contents/MacOS/Photo Tool")},
       "/Applications/Photo Tool.app/Contents/MacOS/Photo Tool"},
      {{Eject::Outcome{1, "dissented by PID 7 ()", ""},
        Eject::Outcome{1, "dissented by PID 7 (unclosed", ""},
        Eject::Outcome{1, "", "(x) dissented by PID 7"}},
       std::nullopt},
  };
  for (const auto& test : cases) {
    // The expected text comes from the host's own set, so this test checks which process is named
    // and leaves the wording to the next one.
    const std::string message = PlatformText::host.ejectFailed(test.dissenter);
    SCOPED_TRACE(message);
    lines.clear();
    ejected.clear();
    sleeps.clear();
    outcomes = test.outcomes;
    EXPECT_EQ(eject(), 1);
    EXPECT_EQ(ejected.size(), 3u);
    EXPECT_EQ(sleeps, (std::vector<int>{3, 3}));
    EXPECT_EQ(last(), "Ejection failed: " + message);
  }
}

// Both sets are called directly, so each platform's wording is checked on either host. The
// disk-image process gets its own advice only in the macOS set; the Linux set names it by the last
// component of its path like any other program.
TEST(EjectText, EachPlatformSaysWhatFailedInItsOwnTerms) {
  const std::string photo = "/Applications/Photo Tool.app/Contents/MacOS/Photo Tool";
  const std::string images =
      "/System/Library/PrivateFrameworks/DiskImages.framework/Resources/diskimagesiod";
  const std::vector<std::tuple<const PlatformText::Set*, std::optional<std::string>, std::string>>
      cases = {
          {&PlatformText::onMac, images,
           "macOS could not eject the drive: a disk image is still open or being read. Eject "
           "open disk images in the Finder sidebar, then try again. Do not unplug."},
          {&PlatformText::onMac, "/usr/libexec/diskimages-helper",
           "macOS could not eject the drive: a disk image is still open or being read. Eject "
           "open disk images in the Finder sidebar, then try again. Do not unplug."},
          {&PlatformText::onMac, photo,
           "macOS could not eject the drive: Photo Tool is using it. Quit Photo Tool, then try "
           "again. Do not unplug."},
          {&PlatformText::onMac, std::nullopt,
           "macOS could not eject the drive after three attempts. Do not unplug."},
          {&PlatformText::onLinux, "/usr/bin/photo-tool",
           "The drive could not be unmounted: photo-tool is using it. Quit photo-tool, then try "
           "again. Do not unplug."},
          {&PlatformText::onLinux, images,
           "The drive could not be unmounted: diskimagesiod is using it. Quit diskimagesiod, then "
           "try again. Do not unplug."},
          {&PlatformText::onLinux, std::nullopt,
           "The drive could not be unmounted and powered off after three attempts. Do not "
           "unplug."},
      };
  for (const auto& [set, dissenter, text] : cases) EXPECT_EQ(set->ejectFailed(dissenter), text);
  // No macOS name in what Linux says.
  for (const std::string& text : {std::string(PlatformText::onLinux.stagingNotEncrypted),
                                  std::string(PlatformText::onLinux.driveNotEncrypted),
                                  std::string(PlatformText::onLinux.operationNotPermitted),
                                  PlatformText::onLinux.ejectFailed(std::nullopt)}) {
    for (const char* macName :
         {"macOS", "FileVault", "APFS", "diskutil", "Finder", "System Settings"})
      EXPECT_EQ(text.find(macName), std::string::npos) << text;
  }
}

// An absent outcome stands for a run past its time-out. Only one answer is scripted, and the
// single recorded device shows that no retry followed. The lock must be free again after a failure
// too.
TEST_F(EjectTest, TimeOutEndsEjectionAtOnce) {
  outcomes = {std::nullopt};
  EXPECT_EQ(eject(), 1);
  EXPECT_EQ(ejected.size(), 1u);
  EXPECT_EQ(last(),
            "Ejection failed: Command '['/usr/sbin/diskutil', 'eject', "
            "'disk4s1']' timed out after 90 seconds");
  EXPECT_TRUE(GlobalLock::tryAcquire(platform.lockFolder));
}

// The UUID, device name and path stay the same here, so the folder's inode is what gives the
// replacement away.
TEST_F(EjectTest, DriveReplacedBetweenAttemptsStopsEjection) {
  outcomes = {Eject::Outcome{1, "", "busy"}, Eject::Outcome{0, "", ""}};
  int calls = 0;
  platform.onDrive = [&] {
    // Before the second attempt another volume appears at the same mount path.
    if (++calls == 3) {  // selection, attempt 1, attempt 2
      // The old folder is renamed and not deleted: while it exists, its inode number cannot be
      // given to the new folder.
      ASSERT_EQ(rename(platform.mount.c_str(), (platform.mount + " (old)").c_str()), 0);
      makeDirs(platform.mount);
    }
  };
  EXPECT_EQ(eject(), 1);
  // The second scripted answer would have been a success, so one recorded run shows that the check
  // stopped the ejection before the tool ran again.
  EXPECT_EQ(ejected.size(), 1u);
  EXPECT_EQ(last(), "Ejection failed: Drive identity changed; ejection stopped");
}

// Each case changes one fact on the third drive() call, after the first attempt has failed. In the
// last case the fact is no longer reported at all, which must stop the ejection just as a
// different value does.
TEST_F(EjectTest, OtherIdentityChangesStopEjectionToo) {
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"device", [&] { platform.facts.device = "disk5s1"; }},
      {"uuid", [&] { platform.facts.uuid = "6B2F0C11-3D5E-4A77-8F90-1C2D3E4F5A6B"; }},
      {"internal", [&] { platform.facts.internalDisk.reset(); }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    // Undoes the fact changed by the case before; otherwise the next case would already be refused
    // at the first check.
    SetUp();
    lines.clear();
    ejected.clear();
    outcomes = {Eject::Outcome{1, "", ""}, Eject::Outcome{0, "", ""}};
    int calls = 0;
    platform.onDrive = [&] {
      if (++calls == 3) test.change();
    };
    EXPECT_EQ(eject(), 1);
    EXPECT_EQ(last(), "Ejection failed: Drive identity changed; ejection stopped");
  }
}

TEST_F(EjectTest, RefusalsBeforeTheFirstAttempt) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string last;
  };
  // Each case breaks one condition and expects its own text. The UUID and the internal flag are
  // removed, not altered, to show that a missing fact is refused. The last two throw from drive()
  // during the selection and show that the platform's failures reach the report.
  const Case cases[] = {
      {"no drive", [&] { removeTree(platform.mount); },
       "Ejection failed: No trusted drive is connected, unlocked, encrypted and "
       "writable"},
      {"internal not reported", [&] { platform.facts.internalDisk.reset(); },
       "Ejection failed: Drive is not confirmed external"},
      {"other uuid", [&] { platform.facts.uuid.reset(); },
       "Ejection failed: Drive identity mismatch"},
      {"no device", [&] { platform.facts.device = ""; },
       "Ejection failed: Unable to identify eject target"},
      {"former edition running", [&] { platform.legacy = true; },
       "Ejection failed: Legacy backup is active"},
      {"refusal from the platform",
       [&] { platform.onDrive = [] { throw EngineError("Drive is odd"); }; },
       "Ejection failed: Drive is odd"},
      {"system error", [&] { platform.onDrive = [] { throw OSError(EIO); }; },
       "Ejection failed: [Errno 5] Input/output error"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    // Recreates the folder that the first case removed and restores the facts; the next two lines
    // reset what SetUp leaves alone.
    SetUp();
    platform.legacy = false;
    platform.onDrive = nullptr;
    lines.clear();
    ejected.clear();
    test.arrange();
    EXPECT_EQ(eject(), 1);
    // A refusal must come before the disk tool is run even once.
    EXPECT_TRUE(ejected.empty());
    EXPECT_EQ(last(), test.last);
    EXPECT_TRUE(GlobalLock::tryAcquire(platform.lockFolder));
  }
}

TEST_F(EjectTest, HeldOrUnavailableLock) {
  {
    makeDirs(platform.lockFolder);
    // Lives until the end of the inner block, so the first ejection meets a held lock and the
    // second does not.
    auto held = GlobalLock::tryAcquire(platform.lockFolder);
    ASSERT_TRUE(held);
    // This is the busy status, distinct from the 1 of a failure, so a caller can tell a running
    // backup from a broken ejection.
    EXPECT_EQ(eject(), 75);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Ejection requested.",
                                        "Cannot eject: a backup or restoration is active."}));
  }
  lines.clear();
  // A plain file where a folder is needed makes the lock path impossible to create, so taking the
  // lock throws instead of finding it held.
  writeFile(home / "file", "");
  platform.lockFolder = home / "file/lock";
  EXPECT_EQ(eject(), 1);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Ejection requested.",
                       "Ejection failed: lock unavailable: [Errno 20] Not a directory: '" +
                           home / "file/lock/global.lock'"}));
  // Covers both halves: neither a held lock nor an unavailable one lets the tool run.
  EXPECT_TRUE(ejected.empty());
}

// A log that cannot be written does not stop the ejection. The lock folder lies elsewhere and
// still works. Each of the four reports is printed and followed by the notice, which makes eight
// lines; the tool's empty output adds none.
TEST_F(EjectTest, MissingLogFolderOnlyAddsALineAfterEachReport) {
  state = home / "missing";
  outcomes = {Eject::Outcome{0, "", ""}};
  EXPECT_EQ(eject(), 0);
  const std::string unavailable =
      "Ejection log unavailable: [Errno 2] No such file or directory: '" + state + "/ejection.log'";
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Ejection requested.", unavailable, "Ejection attempt 1/3",
                                      unavailable, "diskutil exit code: 0", unavailable,
                                      "Recovery drive ejected. Safe to unplug.", unavailable}));
}

TEST_F(EjectTest, ToolOutputIsTrimmedAndCut) {
  outcomes = {Eject::Outcome{0, " \n\t \n",
                             "\n" + std::string(1990, 'a') + "é" + std::string(30, 'b') + "\n"}};
  EXPECT_EQ(eject(), 0);
  // The first three lines are the request, the attempt and the exit code. Standard output is only
  // white space and adds no line, so index 3 is standard error: 1990 + 1 + 9 = 2000 characters,
  // with "é" counted as one.
  EXPECT_EQ(lines[3], std::string(1990, 'a') + "é" + std::string(9, 'b'));
  EXPECT_EQ(lines[4], "Recovery drive ejected. Safe to unplug.");
}

TEST_F(EjectTest, EveryRecordIsOneLineOfText) {
  // The disk tool's output spans lines and holds a byte that is not UTF-8.
  outcomes = {Eject::Outcome{1, "", "Unmount of disk4 failed\r\nDissented by PID 7 (a\xFF)\n"},
              Eject::Outcome{0, "", ""}};
  EXPECT_EQ(eject(), 0);
  // The final line feed is trimmed, the inner line break is written as visible escapes, and the
  // invalid byte becomes the replacement character U+FFFD, whose UTF-8 form is EF BF BD.
  EXPECT_EQ(lines[3], "Unmount of disk4 failed\\r\\nDissented by PID 7 (a\xEF\xBF\xBD)");
  EXPECT_EQ(logged(), lines);
}

}  // namespace
