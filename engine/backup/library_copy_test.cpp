/*
 * Runs whole library copies between two folders treated as drives, mostly with the real cp tool,
 * and checks what ends up on the new one. The fixture trusts the first drive only, collects the
 * progress texts and turns a refusal into a string that a test can compare. Some tests pass their
 * own tree copier to spoil, fail or watch a copy midway. The last two tests cover the tree
 * comparison and the tool runner on their own.
 */
#include "backup/library_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/drive_lock.h"
#include "backup/global_lock.h"
#include "backup/held_lock.h"
#include "backup/library_tree.h"
#include "foundation/drives_test_fixture.h"
#include "foundation/durability.h"
#include "foundation/library_folder.h"
#include "foundation/platform/platform_text.h"

namespace {

// Copies a tree the way the host's tree-copy tool does.
Drives::CopyOutcome copyTree(const std::string& source, const std::string& destination) {
  // -a recurses and keeps modes and links; the later comparison counts a changed mode as a
  // mismatch. The "--" ends the options, so a path that begins with a dash stays a path.
  return Drives::runTreeCopy({"/bin/cp", "-a", "--", source, destination});
}

// Sets the no-dump flag (UF_NODUMP on macOS), which the owner may set.
bool setNoDump(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  bool ok = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // Adds one bit to the flags just read, so the others stay set. When the read failed, ok is
  // already false and the write below is skipped.
  flags |= FS_NODUMP_FL;
  ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

// One trusted source and one new drive. lockDir is apart from the state folder, so a test can tell
// whether an attempt got as far as making global.lock.
class LibraryCopyTest : public DrivesTest {
 protected:
  TempDir lockDir;
  std::string source, dest;
  std::vector<std::string> reports;

  void SetUp() override {
    source = addGood(uuidA, "source");
    dest = addGood(uuidB, "new");
    // Lists the source only: the new drive need not be trusted, but copying from an unlisted drive
    // is refused.
    writeSettings(JSON::object({{"drives", JSON::array({JSON::object({{"uuid", uuidA}})})}}));
  }

  // A small library: files, a nested folder, an empty folder, a link.
  void makeLibrary(const std::string& folder = "Halvorn Backup") {
    const std::string lib = source + "/" + folder;
    makeDirs(lib + "/Points/20250301-091502/data/empty");
    writeFile(lib + "/CURRENT.json", "{\"runID\": \"20250301-091502\"}\n", 0600);
    writeFile(lib + "/Points/20250301-091502/manifest.json", "{}\n", 0600);
    writeFile(lib + "/Points/20250301-091502/data/a.bin", std::string(100000, 'x'), 0640);
    // The target is relative, so the copied link leads into the copy and not back to the source.
    ASSERT_EQ(symlink("Points/20250301-091502", (lib + "/latest").c_str()), 0);
  }

  JSON copy(const Drives::TreeCopy& copier = copyTree) {
    return Drives::copyLibrary(
        config, state.path(), uuidA, uuidB, volumes, lockDir.path(),
        [this](const std::string& t) { reports.push_back(t); }, copier);
  }

  // Answers the refusal's text, or "(copied)" when there was none. Disconnected gets a prefix so
  // that a missing trust marker can't pass for an ordinary refusal; an exception of another type
  // escapes and fails the test.
  std::string refusalOf(const Drives::TreeCopy& copier = copyTree) {
    try {
      copy(copier);
    } catch (const EngineError& e) {
      return e.message;
    } catch (const Disconnected& e) {
      return "Disconnected: " + e.message;
    }
    return "(copied)";
  }
};

TEST_F(LibraryCopyTest, CopiesLibraryAndExtrasFaithfullyAndPublishesThem) {
  makeLibrary();
  makeDirs(source + "/Vault Keys");
  writeFile(source + "/Vault Keys/key.txt", "secret", 0600);
  // libraryItems drops the repeated "Vault Keys" and presentItems skips "Missing Extra", which the
  // source lacks, so two items are copied.
  writeSettings(JSON::object(
      {{"drives", JSON::array({JSON::object({{"uuid", uuidA}})})},
       {"libraryExtras", JSON::array({"Vault Keys", "Missing Extra", "Vault Keys"})}}));

  const JSON answer = copy();

  EXPECT_EQ(answer.get("copied")->line(), R"(["Halvorn Backup","Vault Keys"])");
  EXPECT_EQ(*answer.get("files")->intValue(), 4);  // CURRENT, manifest, a.bin, key.txt
  EXPECT_EQ(*answer.get("entries")->intValue(),
            11);  // 2 top-level folders, 4 folders, 4 files, 1 link
  // Also shows that the emptied staging folder is gone, since names lists hidden folders too.
  EXPECT_EQ(names(dest), (std::vector<std::string>{"Halvorn Backup", "Vault Keys"}));
  EXPECT_EQ(Drives::tree(dest, {"Halvorn Backup", "Vault Keys"}),
            Drives::tree(source, {"Halvorn Backup", "Vault Keys"}));
  EXPECT_EQ(reports, (std::vector<std::string>{"Copying Halvorn Backup", "Copying Vault Keys",
                                               "Checking every file"}));
}

TEST_F(LibraryCopyTest, FormerEditionLibraryIsPublishedUnderTheCurrentName) {
  makeLibrary("Larkspan 2.0");
  const JSON answer = copy();
  EXPECT_EQ(answer.get("copied")->line(), R"(["Halvorn Backup"])");
  EXPECT_EQ(names(dest), (std::vector<std::string>{"Halvorn Backup"}));
  // The staged copy keeps the source's folder name, and so does the progress text; the rename that
  // publishes it brings in the current name.
  EXPECT_EQ(reports.front(), "Copying Larkspan 2.0");
  EXPECT_TRUE(exists(source + "/Larkspan 2.0/CURRENT.json"));
}

TEST_F(LibraryCopyTest, MismatchAfterCopyLeavesTheCopyUnpublished) {
  makeLibrary();
  struct Case {
    const char* what;
    std::function<void(const std::string& copied)> spoil;
  };
  // Each case changes a single path, hence the count of 1 below: content, mode or flags differ
  // under the same path, and the stray file exists on one side only.
  const Case cases[] = {
      {"content",
       [](const std::string& c) {
         writeFile(c + "/CURRENT.json", "{\"runID\": \"other\"}\n", 0600);
       }},
      {"mode", [](const std::string& c) { chmod((c + "/Points").c_str(), 0700); }},
      {"extra file", [](const std::string& c) { writeFile(c + "/stray", "", 0600); }},
      {"flags", [](const std::string& c) { ASSERT_TRUE(setNoDump(c + "/CURRENT.json")); }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    // The case before left its pending copy on the new drive, so each case starts with an empty
    // folder.
    removeTree(dest);
    makeDirs(dest);
    reports.clear();
    const auto spoiling = [&](const std::string& from, const std::string& to) {
      // Spoils the tree after the tool has finished and still answers the tool's own success, so
      // only the comparison can notice. The cast is needed because CopyOutcome converts to bool
      // explicitly.
      const bool ok = static_cast<bool>(copyTree(from, to));
      test.spoil(to);
      return ok;
    };
    EXPECT_EQ(refusalOf(spoiling),
              "Copy check failed on 1 entries; the new drive was left unpublished");
    const auto left = names(dest);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".pending-library-", 0), 0u);
    // makeStaging appends 10 characters of a random hex text to the 17 of the prefix, so the whole
    // name has 27.
    EXPECT_EQ(left[0].size(), std::string(".pending-library-").size() + 10);
    EXPECT_EQ(fileMode(dest + "/" + left[0]), 0700);
    EXPECT_EQ(reports.back(),
              "Copy stopped; the incomplete copy is in " + left[0] + " on the new drive");
  }
}

TEST_F(LibraryCopyTest, FailedToolAndSpecialFilesStopTheCopy) {
  makeLibrary();
  // A bare false becomes a CopyOutcome without detail, so the message ends at "failed".
  EXPECT_EQ(refusalOf([](const std::string&, const std::string&) { return false; }),
            "Copying Halvorn Backup failed");
  EXPECT_EQ(reports.back().rfind("Copy stopped; the incomplete copy is in .pending-library-", 0),
            0u);

  removeTree(dest);
  makeDirs(dest);
  ASSERT_EQ(mkfifo((source + "/Halvorn Backup/pipe").c_str(), 0600), 0);
  // Makes an empty folder and claims success, which leaves the pipe to the check. The source's
  // tree is read before the copy's, so the refusal names the pipe's source path and not a count of
  // differences.
  const auto copyAroundPipe = [](const std::string& from, const std::string& to) {
    makeDirs(to);
    return true;
  };
  EXPECT_EQ(refusalOf(copyAroundPipe), "Unsupported special file in backup library: " + source +
                                           "/Halvorn Backup/pipe (FIFO)");
  EXPECT_EQ(names(dest).size(), 1u);
}

TEST_F(LibraryCopyTest, NamesThatWouldMergeInTheCheckStopTheCopy) {
  makeLibrary();
  // The same visible name in two spellings: U+00E9 as one character, then a plain e followed by
  // the combining accent U+0301. As file names they are different bytes, but normalised they would
  // fall on one key of the tree.
  writeFile(source + "/Halvorn Backup/caf\xC3\xA9", "composed", 0600);
  writeFile(source + "/Halvorn Backup/cafe\xCC\x81", "decomposed", 0600);
  EXPECT_EQ(refusalOf(),
            "A name in the backup library is not UTF-8 or differs from another only by Unicode "
            "normalisation; the copy cannot be checked");
  // The refusal comes from the check, after the copying, so the library must not have reached its
  // final name.
  EXPECT_FALSE(exists(dest + "/Halvorn Backup"));
}

TEST_F(LibraryCopyTest, RefusesWhileTheGlobalLockIsHeldAndWritesNothing) {
  makeLibrary();
  auto held = GlobalLock::tryAcquire(lockDir.path());
  ASSERT_TRUE(held);
  EXPECT_EQ(refusalOf(), "A backup or another operation is running; try again when it finishes");
  // The lock is tried before the staging folder is made, so a busy engine leaves the new drive
  // untouched.
  EXPECT_TRUE(names(dest).empty());
  held.reset();
  EXPECT_EQ(refusalOf(), "(copied)");
}

// An engine of another data folder shares no "global.lock": a copy meets it
// at the drives' own locks. It refuses while such an engine works on the
// library it copies, holds that library's lock while it copies and
// compares, leaves alone the folder of such an engine's copy under way to
// the same new drive, and gives the new library its name already locked.
TEST_F(LibraryCopyTest, EnginesOfOtherDataFoldersMeetItAtTheDrivesLocks) {
  makeLibrary();
  const std::string library = source + "/Halvorn Backup";
  // Probes a lock by trying to take it. Where the result is only tested, the temporary dies at the
  // end of the expression, so a probe that succeeds leaves nothing locked.
  const auto lockOf = [](const std::string& folder) {
    return DriveLock::tryAcquire(LibraryFolder::open(folder));
  };
  {
    const auto held = lockOf(library);
    ASSERT_TRUE(held);
    EXPECT_EQ(refusalOf(), "A backup or another operation is running; try again when it finishes");
    EXPECT_TRUE(names(dest).empty());
  }

  // This pending folder is locked below, like a copy under way, and must survive. The second one
  // stays unlocked and so counts as a leftover to remove.
  const std::string underWay = dest + "/.pending-library-0123456789";
  makeDirs(underWay + "/Halvorn Backup");
  makeDirs(dest + "/.pending-library-abcdef0123/Halvorn Backup");
  const auto otherCopy = HeldLock::take(
      UniqueFd(::open(underWay.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), underWay);
  ASSERT_TRUE(otherCopy);
  bool sourceHeld = false;
  const auto watched = [&](const std::string& from, const std::string& to) {
    // Runs in the middle of the copy, when copyLibrary must already hold the source library's
    // lock.
    sourceHeld = !lockOf(library);
    return copyTree(from, to);
  };
  bool publishedLocked = false;
  // The observer can still open the old path of a rename, so it probes the staged library just
  // before that gets its final name. A lock taken only after the rename would leave a moment in
  // which another engine could take up the library.
  Durability::setObserver([&](Durability::Call call, const std::string&, const std::string& from) {
    if (call == Durability::Call::rename && from.ends_with("/Halvorn Backup"))
      publishedLocked = !lockOf(from);
    return 0;
  });
  const JSON answer = copy(watched);
  // The observer refers to locals of this test, so it is removed before they go out of scope.
  Durability::setObserver({});
  EXPECT_TRUE(sourceHeld);
  EXPECT_TRUE(publishedLocked);
  // The drive lock's own file is erased from both trees before the files are counted.
  EXPECT_EQ(*answer.get("files")->intValue(), 3);  // CURRENT, manifest, a.bin
  EXPECT_EQ(names(dest),
            (std::vector<std::string>{".pending-library-0123456789", "Halvorn Backup"}));
  // Both drive locks end with copyLibrary, so the new library can be used at once.
  EXPECT_TRUE(lockOf(dest + "/Halvorn Backup"));
  EXPECT_TRUE(lockOf(library));
}

TEST_F(LibraryCopyTest, RefusalsComeBeforeAnythingIsWritten) {
  makeLibrary();
  const JSON trustedA = JSON::array({JSON::object({{"uuid", uuidA}})});
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string expected;
  };
  // Each case starts from a library that would copy and breaks something copyLibrary checks before
  // it takes the global lock.
  const Case cases[] = {
      {"bad extra",
       [&] {
         writeSettings(
             JSON::object({{"drives", trustedA}, {"libraryExtras", JSON::array({".hidden"})}}));
       },
       "libraryExtras holds top-level names only"},
      {"extra not a text",
       [&] {
         writeSettings(JSON::object({{"drives", trustedA}, {"libraryExtras", JSON::array({1})}}));
       },
       "libraryExtras holds top-level names only"},
      {"extra with slash",
       [&] {
         writeSettings(
             JSON::object({{"drives", trustedA}, {"libraryExtras", JSON::array({"a/b"})}}));
       },
       "libraryExtras holds top-level names only"},
      {"extra holding U+0000",
       [&] {
         // The explicit length of 6 keeps the zero byte and the "x" after it. Without it the text
         // would end at "Keys", which is a valid name.
         writeSettings(JSON::object(
             {{"drives", trustedA}, {"libraryExtras", JSON::array({std::string("Keys\0x", 6)})}}));
       },
       "libraryExtras holds top-level names only"},
      {"untrusted source",
       [&] {
         writeSettings(JSON::object({{"drives", JSON::array({JSON::object({{"uuid", uuidB}})})}}));
       },
       "The drive to copy from must be a trusted drive"},
      {"source unplugged", [&] { volumes.volumes.erase(volumes.volumes.begin()); },
       "The drive to copy from is not connected"},
      {"destination read-only and unencrypted",
       [&] {
         // SetUp adds the source first, so index 1 is the new drive. Both problems appear in one
         // message, joined by "; ".
         volumes.volumes[1].writable = false;
         volumes.volumes[1].fileVault = false;
       },
       "The drive to copy to is " + std::string(PlatformText::host.driveNotEncrypted) +
           "; read-only"},
      {"no library", [&] { removeTree(source + "/Halvorn Backup"); },
       "The drive to copy from has no backup library"},
      {"names taken",
       [&] {
         // "Keys" is not on the source, yet its name is still refused on the new drive. The
         // message lists the library, then the extras, then the former library name.
         writeSettings(
             JSON::object({{"drives", trustedA}, {"libraryExtras", JSON::array({"Keys"})}}));
         makeDirs(dest + "/Larkspan 2.0");
         makeDirs(dest + "/Keys");
         // A dangling link: stat fails on it, so only the separate link check finds the name
         // taken.
         symlink("/nonexistent", (dest + "/Halvorn Backup").c_str());
       },
       "The new drive already has Halvorn Backup, Keys, Larkspan 2.0; nothing was copied"},
      {"look-alike source without its trust marker",
       [&] {
         // The entry records a marker digest while the rebuilt source folder holds no marker, so a
         // matching UUID alone is not enough.
         writeSettings(JSON::object(
             {{"drives", JSON::array({JSON::object(
                             {{"uuid", uuidA}, {"markerSHA256", std::string(64, 'a')}})})}}));
       },
       "Disconnected: This drive has the right ID but not its trust marker; it may be a different "
       "drive. Nothing was written to it"},
  };
  // Some cases erase or alter volumes, so each one gets this copy back first.
  const auto pristineVolumes = volumes.volumes;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    volumes.volumes = pristineVolumes;
    removeTree(source);
    removeTree(dest);
    makeDirs(dest);
    makeLibrary();
    // Written before arrange, so that a case can replace these settings with its own.
    writeSettings(JSON::object({{"drives", trustedA}}));
    test.arrange();
    EXPECT_EQ(refusalOf(), test.expected);
    // No lock file in any round shows that every refusal came before the global lock was tried.
    EXPECT_FALSE(exists(lockDir / "global.lock"));
    for (const auto& n : names(dest)) EXPECT_NE(n.rfind(".pending-library-", 0), 0u) << n;
  }
}

TEST_F(LibraryCopyTest, SameDriveTwiceInAnyLetterCase) {
  std::string lower = uuidA;
  // UUIDs are compared without regard to letter case; a bytewise comparison would take these for
  // two drives.
  for (auto& c : lower) c = static_cast<char>(tolower(c));
  try {
    Drives::copyLibrary(
        config, state.path(), uuidA, lower, volumes, lockDir.path(), [](const std::string&) {},
        copyTree);
    FAIL() << "copied onto itself";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.message, "Pick two different drives");
  }
}

TEST_F(LibraryCopyTest, SourceWithItsTrustMarkerIsCopied) {
  makeLibrary();
  const std::string digest = Drives::writeMarker(source);
  // Records the digest that writeMarker answered, so the marker on the source matches its entry.
  writeSettings(JSON::object(
      {{"drives", JSON::array({JSON::object({{"uuid", uuidA}, {"markerSHA256", digest}})})}}));
  EXPECT_EQ(*copy().get("files")->intValue(), 4);  // the marker is one of the files
}

TEST(LibraryTree, CountsEveryPathThatDiffersOrIsOnOneSide) {
  const JSON a = JSON::parse(R"({"x": {"t": "dir"}, "x/1": {"t": "file"}, "x/2": {"t": "file"}})");
  const JSON b = JSON::parse(R"({"x": {"t": "dir"}, "x/1": {"t": "link"}, "x/3": {"t": "file"}})");
  // "x" is equal, "x/1" differs in type, "x/2" is only in a and "x/3" only in b: 1 + 1 + 1 = 3.
  EXPECT_EQ(Drives::differingEntries(a, b), 3u);
  EXPECT_EQ(Drives::differingEntries(a, a), 0u);
}

TEST(TreeCopyTool, AnswersWhetherTheToolExitedWithZeroAndWhyNot) {
  EXPECT_TRUE(Drives::runTreeCopy({"/bin/true"}));
  EXPECT_EQ(Drives::runTreeCopy({"/bin/false"}).detail, " (exit 1)");
  // Both output streams go to one file, and the detail quotes its last line here, so "working" is
  // left out.
  EXPECT_EQ(
      Drives::runTreeCopy({"/bin/sh", "-c", "echo working; echo 'cp: x: gone' >&2; exit 2"}).detail,
      " (exit 2): cp: x: gone");
  // A tool that can't start has no exit code; the OSError's own text follows ": " instead.
  EXPECT_EQ(Drives::runTreeCopy({"/nonexistent/tool"}).detail,
            ": [Errno 2] No such file or directory: '/nonexistent/tool'");
  EXPECT_FALSE(Drives::runTreeCopy({}));
  // /bin/true would succeed with a shortened argument, so a failure shows that the one holding
  // U+0000 was refused and not cut.
  EXPECT_FALSE(Drives::runTreeCopy({"/bin/true", std::string("a\0b", 3)}));
}

}  // namespace
