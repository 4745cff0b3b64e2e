/*
 * Runs MacVolumes and MacPlatform against scripted tool answers, so no real disk tool, df, ps or
 * hdiutil is started. Each test tells FakeTools which exact commands succeed and what they print,
 * passes its runner to the object under test, and then checks the result, the exception or the
 * recorded calls. A command that differs in a single argument finds no answer and looks like a
 * failed tool, which makes the answers double as checks of the arguments. Real temporary folders
 * and links serve wherever paths are resolved or listed.
 */
#include "foundation/platform/mac/mac_platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "foundation/errors.h"
#include "foundation/json.h"
#include "foundation/paths.h"
#include "test_support.h"

namespace {

using Call = std::vector<std::string>;  // tool, then its arguments

// Stands in for the platform's tools: answers by exact command, records every
// call; an unexpected command exits 1 with no output.
struct FakeTools {
  // The key is the full command with its arguments in order; answering the same command again
  // replaces the earlier answer.
  std::map<Call, ToolResult> answers;
  std::vector<Call> calls;

  void answer(Call call, int status, std::string output = "") {
    answers[std::move(call)] = ToolResult{status, std::move(output)};
  }
  ToolRunner runner() {
    // The function refers to this object, so FakeTools has to be alive whenever the runner is
    // called.
    return [this](const std::string& tool, const std::vector<std::string>& arguments) {
      Call call{tool};
      call.insert(call.end(), arguments.begin(), arguments.end());
      // Recorded before the lookup, so a command without an answer shows up in calls as well.
      calls.push_back(call);
      auto found = answers.find(call);
      return found == answers.end() ? ToolResult{1, ""} : found->second;
    };
  }
};

// An empty body still gives a valid, empty dictionary, which is different from output that holds
// none.
std::string plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
         "</dict>\n</plist>\n";
}

Call diskInfo(const std::string& id) {
  return {"/usr/sbin/diskutil", "info", "-plist", id};
}

const std::string uuidA = "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01";

const std::string usableVolume = "<key>VolumeUUID</key><string>" + uuidA +
                                 "</string>"
                                 "<key>VolumeName</key><string>Backup A</string>"
                                 "<key>MountPoint</key><string>/Volumes/Backup A</string>"
                                 "<key>DeviceIdentifier</key><string>disk4s1</string>"
                                 "<key>Internal</key><false/>"
                                 "<key>FileVault</key><true/>"
                                 "<key>Locked</key><false/>"
                                 "<key>WritableVolume</key><true/>";

// HOME points at a temporary folder for the test and is restored after it.
class HomeFixture : public ::testing::Test {
 protected:
  // Declared before the variable that points to it: the folder exists when HOME is set, and HOME
  // is restored before the folder goes.
  TempDir home;
  ScopedEnv homeVariable{"HOME", home.path().c_str()};
};

// --- The disk tool's facts ---------------------------------------------------

TEST(DiskToolFacts, ReadsEachKeyByItsRule) {
  struct Case {
    const char* name;
    std::string body;
    VolumeInfo expected;
  };
  VolumeInfo full{uuidA, "Backup A", "/Volumes/Backup A", "disk4s1", false, true, false, true};
  VolumeInfo bare;  // four texts and Internal absent, the three flags false
  VolumeInfo numbers = bare;
  numbers.fileVault = true;
  numbers.writable = true;
  VolumeInfo internalOnly = bare;
  internalOnly.internalDisk = true;
  // The flags FileVault, Locked and WritableVolume accept numbers, where zero is false and
  // anything else true, so 2.5 makes the volume writable. Internal accepts booleans only. Texts of
  // another type are dropped, not converted. An empty dictionary still yields a VolumeInfo, with
  // nothing reported in it.
  const Case cases[] = {
      {"every key", usableVolume, full},
      {"no keys", "", bare},
      // Internal counts only as a boolean; a number leaves it unreported.
      {"Internal as a number", "<key>Internal</key><integer>1</integer>", bare},
      {"Internal true", "<key>Internal</key><true/>", internalOnly},
      {"numbers as flags",
       "<key>FileVault</key><integer>1</integer><key>Locked</key><integer>0</integer>"
       "<key>WritableVolume</key><real>2.5</real>",
       numbers},
      {"flags of another type",
       "<key>FileVault</key><string>yes</string><key>WritableVolume</key><array/>", bare},
      {"texts of another type",
       "<key>VolumeUUID</key><integer>4</integer><key>VolumeName</key><true/>"
       "<key>MountPoint</key><dict/><key>DeviceIdentifier</key><data>AA==</data>",
       bare},
  };
  for (const auto& c : cases) {
    FakeTools tools;
    tools.answer(diskInfo(uuidA), 0, plist(c.body));
    MacVolumes volumes(tools.runner());
    auto info = volumes.info(uuidA);
    // An assertion, because the next line dereferences the result.
    ASSERT_TRUE(info) << c.name;
    EXPECT_EQ(*info, c.expected) << c.name;
  }
}

TEST(DiskToolFacts, MissingInternalIsNotReportedAndMissingWritableIsFalse) {
  FakeTools tools;
  tools.answer(diskInfo(uuidA), 0, plist("<key>FileVault</key><true/>"));
  auto info = MacVolumes(tools.runner()).info(uuidA);
  ASSERT_TRUE(info);
  // Internal has three states, and "not reported" must stay distinct from false; writable has only
  // two.
  EXPECT_EQ(info->internalDisk, std::nullopt);
  EXPECT_FALSE(info->writable);
}

TEST(DiskToolFacts, InfoIsAbsentWhenTheToolFailsOrPrintsNoDictionary) {
  FakeTools tools;
  // The output is a usable dictionary, so only the exit status can make this one absent.
  tools.answer(diskInfo("/Volumes/Gone"), 1, plist(usableVolume));
  tools.answer(diskInfo("/Volumes/Odd"), 0, "<plist version=\"1.0\"><array/></plist>");
  tools.answer(diskInfo("/Volumes/Silent"), 0, "");
  // Status -1 stands for a tool that could not be started.
  tools.answer(diskInfo("/Volumes/Unstarted"), -1, "");
  MacVolumes volumes(tools.runner());
  for (const char* id : {"/Volumes/Gone", "/Volumes/Odd", "/Volumes/Silent", "/Volumes/Unstarted",
                         "11111111-2222-3333-4444-555555555555"}) {
    EXPECT_FALSE(volumes.info(id)) << id;
  }
  // Five ids, the last a UUID without an answer, and five calls: each was accepted as an
  // identifier, and none was asked about twice.
  EXPECT_EQ(tools.calls.size(), 5u);
}

TEST(DiskToolFacts, OnlyAbsolutePathsAndUuidsReachTheTool) {
  FakeTools tools;
  MacVolumes volumes(tools.runner());
  // The UUIDs fail by one character too few, one too many, missing dashes, a "G", a leading blank
  // and a trailing newline. Names that the disk tool itself would take, such as "disk4s1", are
  // refused as well. The zero byte is added separately because a literal would end there.
  for (const std::string& id : std::vector<std::string>{
           "", "-list", "--help", "disk4s1", "all", "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A0",
           "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A011", "0D1A5C2E7B444F1E9C3A2B8E6F1D9A01",
           "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A0G", " " + uuidA, uuidA + "\n", "relative/path",
           "/Volumes/A" + std::string(1, '\0') + "x"}) {
    EXPECT_FALSE(volumes.info(id)) << id;
  }
  // Refusing is not enough: the tool must not even have been started.
  EXPECT_TRUE(tools.calls.empty());

  EXPECT_TRUE(DiskTool::acceptsIdentifier(uuidA));
  EXPECT_TRUE(DiskTool::acceptsIdentifier("0d1a5c2e-7b44-4f1e-9c3a-2b8e6f1d9a01"));
  // A dash after the leading "/" cannot be read as an option, so this path is accepted.
  EXPECT_TRUE(DiskTool::acceptsIdentifier("/Volumes/-list"));
}

// --- The mounted volumes ------------------------------------------------------

TEST(MountedVolumes, VisitsNamesInCodePointOrderAndSkipsTheStartUpLink) {
  TempDir root;
  TempDir elsewhere;
  for (const char* name : {"archive", "Zeta", "Backup", "Unknown"}) makeDirs(root / name);
  // A link whose target is exactly "/" is the one to be skipped.
  ASSERT_EQ(symlink("/", (root / "Macintosh HD").c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.path().c_str(), (root / "Linked").c_str()), 0);
  // This link leads to the same place but its target is a different text. It is expected in the
  // results, so the skip goes by the stored target and not by where the link ends up.
  ASSERT_EQ(symlink("//", (root / "Double").c_str()), 0);

  FakeTools tools;
  // "Unknown" is left out, so asking about it fails with status 1.
  for (const char* name : {"archive", "Zeta", "Backup", "Linked", "Double"}) {
    tools.answer(diskInfo(root / name), 0,
                 plist(std::string("<key>VolumeName</key><string>") + name + "</string>"));
  }
  MacVolumes volumes(tools.runner(), root.path());
  std::vector<std::string> names;
  for (const auto& info : volumes.mounted()) names.push_back(info.name.value_or("?"));

  // "Unknown" is asked about and dropped; the link to "/" is never asked about.
  EXPECT_EQ(names, (std::vector<std::string>{"Backup", "Double", "Linked", "Zeta", "archive"}));
  std::vector<Call> expectedCalls;
  for (const char* name : {"Backup", "Double", "Linked", "Unknown", "Zeta", "archive"}) {
    expectedCalls.push_back(diskInfo(root / name));
  }
  // Comparing the full lists also proves the order of the questions and that none is repeated.
  EXPECT_EQ(tools.calls, expectedCalls);
}

TEST(MountedVolumes, UnreadableFolderGivesNoVolumes) {
  TempDir root;
  FakeTools tools;
  // The folder is never created, so there are no names to ask about.
  EXPECT_TRUE(MacVolumes(tools.runner(), root / "missing").mounted().empty());
  EXPECT_TRUE(tools.calls.empty());
}

TEST(MountedVolumes, UsageOfARealFolderAndOfAMissingPath) {
  TempDir dir;
  // Every tool fails here, which shows that the space figures come from the file system and not
  // from a tool.
  MacVolumes volumes([](const std::string&, const std::vector<std::string>&) {
    return ToolResult{1, ""};
  });
  auto usage = volumes.usage(dir.path());
  ASSERT_TRUE(usage);
  EXPECT_GT(usage->first, 0);
  EXPECT_GE(usage->first, usage->second);
  EXPECT_GE(usage->second, 0);
  // A missing path gives no figures rather than zeros.
  EXPECT_FALSE(volumes.usage(dir / "missing"));
}

// --- The platform services -------------------------------------------------------

class MacPlatformTest : public HomeFixture {};

TEST_F(MacPlatformTest, EjectInfoRefusesAnUnidentifiedVolume) {
  FakeTools tools;
  tools.answer(diskInfo("/Volumes/Backup A"), 0, plist(usableVolume));
  MacPlatform platform(tools.runner());
  EXPECT_EQ(platform.info("/Volumes/Backup A").uuid, uuidA);
  try {
    // No answer is set for this mount, so the disk tool appears to fail. Unlike the volumes
    // object, which returns nothing, the platform throws.
    platform.info("/Volumes/Other");
    // Without this line the test would pass if nothing were thrown.
    FAIL() << "an unknown mount was identified";
  } catch (const Disconnected& e) {
    EXPECT_EQ(e.message, "Unable to identify the volume");
  }
}

TEST_F(MacPlatformTest, DriveIsTheApprovedMountOfTheEntry) {
  FakeTools tools;
  // The entry spells the UUID in small letters and the dictionary in capitals. The tool is asked
  // with the entry's spelling, and the two must still count as equal. The returned folder is the
  // dictionary's mount point.
  tools.answer(diskInfo("0d1a5c2e-7b44-4f1e-9c3a-2b8e6f1d9a01"), 0, plist(usableVolume));
  MacPlatform platform(tools.runner());
  EXPECT_EQ(platform.drive(JSON::object({{"uuid", "0d1a5c2e-7b44-4f1e-9c3a-2b8e6f1d9a01"}})),
            "/Volumes/Backup A");
}

TEST_F(MacPlatformTest, LockDirectoryIsTheDefaultStateFolderWhateverTheState) {
  MacPlatform platform(FakeTools().runner());
  const std::string expected = Paths::defaultState();
  // Both a foreign state folder and an empty one must give the same lock folder.
  EXPECT_EQ(platform.lockDirectory("/somewhere/else"), expected);
  EXPECT_EQ(platform.lockDirectory(""), expected);
}

TEST_F(MacPlatformTest, CopyTreeIsDittoAndNeverTakesAPathForAnOption) {
  MacPlatform platform(FakeTools().runner());
  // Absolute paths pass unchanged; the operands follow the tool and its three options.
  EXPECT_EQ(platform.copyTreeCommand("/Users/me/Projects", "/tmp/stage/projects"),
            (std::vector<std::string>{"/usr/bin/ditto", "--rsrc", "--extattr", "--acl",
                                      "/Users/me/Projects", "/tmp/stage/projects"}));
  auto command = platform.copyTreeCommand("-rf", "--x");
  // Elements 4 and 5 are source and destination. The "./" keeps the meaning of a relative path
  // while hiding its dash.
  EXPECT_EQ(command[4], "./-rf");
  EXPECT_EQ(command[5], "./--x");
}

// encryptedLocal: the device from df's last line, then its disk-tool facts.
TEST_F(MacPlatformTest, EncryptedLocalFollowsDfAndTheDiskTool) {
  const std::string dfHeader = "Filesystem 512-blocks Used Available Capacity Mounted on\n";
  // The two blanks after the device show that a run of blanks counts as one separator.
  const std::string dfDevice = dfHeader + "/dev/disk3s5  971350180 1 2 1%  /System/Volumes/Data\n";
  const std::string internalEncrypted = "<key>Internal</key><true/><key>FileVault</key><true/>";
  // The first two failures differ in exception type or text: unableToLocate and notEncrypted are
  // both RuntimeFailure, while unableToIdentify is Disconnected.
  enum Outcome { ok, unableToLocate, unableToIdentify, notEncrypted };
  struct Case {
    const char* name;
    int dfStatus;
    std::string dfOutput;
    int diskStatus;
    std::string diskOutput;
    Outcome outcome;
  };
  // The disk tool's answer stays good in the df cases, so only df can cause those failures. "\n\n"
  // holds no line at all, whereas a line of three blanks is kept as the last line and gives an
  // empty device. In the last two cases the disk tool works but a fact is missing or is a number,
  // and neither counts as true.
  const Case cases[] = {
      {"internal and encrypted", 0, dfDevice, 0, plist(internalEncrypted), ok},
      {"df fails", 1, dfDevice, 0, plist(internalEncrypted), unableToLocate},
      {"df cannot start", -1, "", 0, plist(internalEncrypted), unableToLocate},
      {"df prints nothing", 0, "\n\n", 0, plist(internalEncrypted), unableToLocate},
      {"last line blank", 0, dfDevice + "   \n", 0, plist(internalEncrypted), unableToLocate},
      {"device not under /dev", 0, dfHeader + "map -hosts 0 0 0 100% /net\n", 0,
       plist(internalEncrypted), unableToLocate},
      {"option-looking device", 0, dfHeader + "-list 1 2 3 4% /x\n", 0, plist(internalEncrypted),
       unableToLocate},
      {"disk tool fails", 0, dfDevice, 1, plist(internalEncrypted), unableToIdentify},
      {"disk tool prints no dictionary", 0, dfDevice, 0, "<plist><array/></plist>",
       unableToIdentify},
      {"external", 0, dfDevice, 0, plist("<key>Internal</key><false/><key>FileVault</key><true/>"),
       notEncrypted},
      {"unencrypted", 0, dfDevice, 0,
       plist("<key>Internal</key><true/><key>FileVault</key><false/>"), notEncrypted},
      {"Internal not reported", 0, dfDevice, 0, plist("<key>FileVault</key><true/>"), notEncrypted},
      {"FileVault as a number", 0, dfDevice, 0,
       plist("<key>Internal</key><true/><key>FileVault</key><integer>1</integer>"), notEncrypted},
  };

  TempDir dir;
  makeDirs(dir / "state");
  // The check is called with the link, while df has an answer only for the folder behind it.
  // Passing the link on unresolved would make every case end in unableToLocate.
  ASSERT_EQ(symlink((dir / "state").c_str(), (dir / "link").c_str()), 0);
  for (const auto& c : cases) {
    FakeTools tools;
    tools.answer({"/bin/df", "-P", dir / "state"}, c.dfStatus, c.dfOutput);
    tools.answer(diskInfo("/dev/disk3s5"), c.diskStatus, c.diskOutput);
    MacPlatform platform(tools.runner());
    // Stays ok when the call returns without throwing.
    Outcome outcome = ok;
    std::string text;
    try {
      platform.encryptedLocal(dir / "link");  // df is asked about the resolved path
    } catch (const RuntimeFailure& e) {
      text = e.message;
      EXPECT_EQ(e.kind, "RuntimeError") << c.name;
      // Both failures share one type, so the text tells them apart. Any other text falls to
      // notEncrypted and is then compared below.
      outcome = text == "Unable to locate internal staging volume" ? unableToLocate : notEncrypted;
    } catch (const Disconnected& e) {
      text = e.message;
      outcome = unableToIdentify;
    }
    EXPECT_EQ(outcome, c.outcome) << c.name << ": " << text;
    if (outcome == notEncrypted) {
      EXPECT_EQ(text, "Internal staging requires a FileVault-encrypted internal volume");
    }
    if (outcome == unableToIdentify) {
      EXPECT_EQ(text, "Unable to identify the volume");
    }
    // Nothing but a device path is handed on to the disk tool.
    for (const auto& call : tools.calls) {
      // In the cases where df already settles the matter there is no such call, and the loop
      // checks nothing.
      if (call[0] == "/usr/sbin/diskutil") {
        EXPECT_EQ(call.back(), "/dev/disk3s5") << c.name;
      }
    }
  }
}

TEST_F(MacPlatformTest, LegacyBusyMatchesOnlyTheFormerEditionScriptsAlone) {
  // The scripts are looked for in the home folder, so the lines must be built from the temporary
  // HOME.
  const std::string bin = home.path() + "/.local/bin/";
  struct Case {
    std::string line;
    bool busy;
  };
  // Spaces around a line are trimmed, Unicode ones included, and the rest must match exactly.
  // Hence a second blank after "/bin/bash", an extra argument, another shell, another user's
  // folder or a carriage return each make the line count as something else.
  const Case cases[] = {
      {" \t/bin/bash " + bin + "larkspan.sh  ", true},
      {"/bin/sh " + bin + "larkspan-git.sh", true},
      {bin + "larkspan.sh", true},
      {"\u00a0/bin/bash " + bin + "larkspan-git.sh\u2003", true},  // other space separators
      {"/bin/zsh " + bin + "larkspan.sh", false},
      {"/bin/bash " + bin + "larkspan.sh --now", false},
      {"/bin/bash  " + bin + "larkspan.sh", false},
      {"/bin/bash /Users/other/.local/bin/larkspan.sh", false},
      {"/bin/bash " + bin + "larkspan.sh\r", false},  // a line end is not trimmed
      {"/usr/bin/vim " + bin + "larkspan.sh", false},
  };
  for (const auto& c : cases) {
    FakeTools tools;
    // The line sits between other processes and after an empty line, so a match must not depend on
    // its being first or last.
    tools.answer({"/bin/ps", "-axo", "command="}, 0,
                 "/sbin/launchd\n\n" + c.line + "\n/usr/libexec/logd\n");
    EXPECT_EQ(MacPlatform(tools.runner()).legacyBusy(), c.busy) << c.line;
  }
}

TEST_F(MacPlatformTest, LegacyBusyFailsWhenPsFails) {
  for (int status : {1, -1}) {
    FakeTools tools;
    // The output does name a running script, so the failed status has to win over a match in it.
    tools.answer({"/bin/ps", "-axo", "command="}, status,
                 home.path() + "/.local/bin/larkspan.sh\n");
    try {
      MacPlatform(tools.runner()).legacyBusy();
      FAIL() << "status " << status << " was accepted";
    } catch (const RuntimeFailure& e) {
      EXPECT_EQ(e.message, "Cannot check for an existing backup process");
      EXPECT_EQ(e.kind, "RuntimeError");
    }
  }
}

TEST_F(MacPlatformTest, VaultMountedComparesImagePathsWithLinksResolved) {
  TempDir dir;
  writeFile(dir / "Vault.sparsebundle", "");
  // Alias is the path asked about in every case, so the first case matches only if that path is
  // resolved, not just the listed ones.
  ASSERT_EQ(symlink((dir / "Vault.sparsebundle").c_str(), (dir / "Alias").c_str()), 0);
  auto images = [](const std::string& entries) {
    return plist("<key>images</key><array>" + entries + "</array>");
  };
  auto image = [](const std::string& path) {
    return "<dict><key>image-path</key><string>" + path + "</string></dict>";
  };
  struct Case {
    const char* name;
    std::string output;
    bool attached;
  };
  // A missing or odd "images" value means that nothing is attached and is no failure. The last
  // case does list the vault, but the string beside it voids the whole list.
  const Case cases[] = {
      {"listed", images(image("/other.dmg") + image(dir / "Vault.sparsebundle")), true},
      {"listed through a link", images(image(dir / "Alias")), true},
      {"not listed", images(image("/other.dmg")), false},
      {"no images key", plist(""), false},
      {"images not a list", plist("<key>images</key><string>x</string>"), false},
      {"a listed entry among non-dictionaries",
       images("<string>x</string>" + image(dir / "Vault.sparsebundle")), false},
  };
  for (const auto& c : cases) {
    FakeTools tools;
    tools.answer({"/usr/bin/hdiutil", "info", "-plist"}, 0, c.output);
    EXPECT_EQ(MacPlatform(tools.runner()).vaultMounted(dir / "Alias"), c.attached) << c.name;
  }
}

TEST_F(MacPlatformTest, VaultMountedFailsWhenTheImageToolGivesNoDictionary) {
  // A failed status with a valid dictionary, success with unreadable output, and a tool that did
  // not start. Each must throw, since answering false would claim that the vault is not mounted.
  // The texts are wrapped in std::string so that all three pairs have one type, which the braced
  // list requires.
  for (auto [status, output] :
       {std::pair{1, plist("")}, std::pair{0, std::string("junk")}, std::pair{-1, std::string()}}) {
    FakeTools tools;
    tools.answer({"/usr/bin/hdiutil", "info", "-plist"}, status, output);
    try {
      MacPlatform(tools.runner()).vaultMounted("/x.dmg");
      FAIL() << "status " << status << " was accepted";
    } catch (const RuntimeFailure& e) {
      EXPECT_EQ(e.message, "Cannot establish whether the vault is mounted");
    }
  }
}

}  // namespace
