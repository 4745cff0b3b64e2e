/*
 * Exercises creating, vetting, unlocking and setting aside staging folders on a real file system
 * in a temporary folder. Scope supplies a state folder with staging folders in it, failureOf turns
 * a thrown failure into text to compare, and removeStaging chains setting aside with removal.
 * Refusal tests also check that the contents are still there afterwards. Steps that need root, a
 * mount or the immutable flag are skipped where the system does not allow them.
 */
#include "foundation/staging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>

#include "foundation/aside.h"
#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/file_metadata.h"
#include "test_support.h"

namespace {

// A call that throws nothing yields "(no failure)", so a missing refusal shows up as a readable
// mismatch. Exceptions of other types pass through to the test framework.
std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeFailure& e) {
    return e.message;
  } catch (const OSError& e) {
    return std::string("OSError ") + std::to_string(e.number());
  }
  return "(no failure)";
}

// Sets the immutable flag through the engine's own function; false when the
// file system refuses it.
bool lock(const std::string& path) {
  // setUserImmutable takes a folder descriptor and a name in it, so the path is split at its last
  // slash and has to contain one.
  const std::size_t slash = path.rfind('/');
  UniqueFd folder(open(path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  try {
    FileMetadata::setUserImmutable(folder.get(), path.substr(slash + 1).c_str(), true, path);
    return true;
  } catch (const OSError&) {
    return false;
  }
}

// An entry whose status cannot be read also counts as not locked, so a false result alone does not
// prove that the entry exists.
bool locked(const std::string& path) {
  FileMetadata::Status status;
  return FileMetadata::statusAt(AT_FDCWD, path.c_str(), status) && status.userImmutable();
}

// What a run does with its staging folder: set aside, then removed by the
// remover once the run has ended.
void removeStaging(const std::string& path, const std::string& state) {
  // A refusal throws here, so removeAll does not run and the tests can examine what was left in
  // place.
  Files::setStagingTreeAside(path, state);
  Aside::removeAll(state);
}

struct Scope {
  TempDir dir;
  // The initializer reads dir, so dir has to be declared before state.
  std::string state = dir / "state";
  Scope() { makeDirs(state, 0700); }
  // A private staging folder with a file in it.
  std::string stage(const std::string& name = "stage-abcd_123") {
    const std::string path = state + "/" + name;
    makeDirs(path, 0700);
    writeFile(path + "/item", "data");
    return path;
  }
};

TEST(MakeStage, NamesAndMode) {
  Scope s;
  // The umask is fixed so that the mode check does not depend on the caller's setting: 0700 with
  // the bits of 077 removed is still 0700.
  const mode_t old = umask(077);
  const std::string a = Files::makeStage(s.state);
  const std::string b = Files::makeStage(s.state);
  umask(old);
  EXPECT_NE(a, b);
  for (const std::string& path : {a, b}) {
    EXPECT_TRUE(std::regex_match(path, std::regex(s.state + "/stage-[a-z0-9_]{8}"))) << path;
    EXPECT_EQ(fileMode(path), 0700);
  }
  // Every character of the alphabet can be drawn.
  std::size_t next = 0;
  // The counter supplies indexes 0 to 7, which select a to h in order.
  const std::string all = Files::makeStage(s.state, [&](std::size_t n) { return next++ % n; });
  EXPECT_EQ(all, s.state + "/stage-abcdefgh");
}

TEST(MakeStage, MissingParentAndExhaustedAttempts) {
  Scope s;
  int draws = 0;
  const auto counting = [&](std::size_t) {
    ++draws;
    // Index 0 is "a", so every attempt asks for "stage-aaaaaaaa" and the number of draws reveals
    // the number of attempts.
    return std::size_t{0};
  };
  // Error 2 is ENOENT, from the parent that does not exist. It is not a name collision, so it ends
  // the loop at once.
  EXPECT_EQ(failureOf([&] { Files::makeStage(s.dir / "missing", counting); }), "OSError 2");
  EXPECT_EQ(draws, 8);  // one attempt, no retry

  draws = 0;
  makeDirs(s.state + "/stage-aaaaaaaa");
  EXPECT_EQ(failureOf([&] { Files::makeStage(s.state, counting); }),
            "Unable to create a staging folder");
  // The only name drawn is taken, so all 100 attempts fail after 8 draws each, 800 in total.
  EXPECT_EQ(draws, 8 * Files::stageAttempts);
  // A draw that finds a free name after collisions succeeds.
  draws = 0;
  // The first 16 draws give "stage-aaaaaaaa" twice, and both collide. From the 17th draw on the
  // index is 1, so the third attempt gets "stage-bbbbbbbb".
  const std::string path =
      Files::makeStage(s.state, [&](std::size_t) { return std::size_t(draws++ < 16 ? 0 : 1); });
  EXPECT_EQ(path, s.state + "/stage-bbbbbbbb");
}

TEST(RemoveStaging, RefusesWhatIsNoStagingFolderOfTheState) {
  Scope s;
  const std::string real = s.stage();
  makeDirs(s.dir / "other", 0700);
  makeDirs(s.dir / "other/stage-abcdefgh", 0700);
  // The link has a valid name and leads to a valid staging folder, so being a link is the only
  // reason to refuse it. The plain file below likewise has a valid name of 14 characters.
  ASSERT_EQ(symlink(real.c_str(), (s.state + "/stage-linkedxx").c_str()), 0);
  writeFile(s.state + "/stage-plainfil", "");
  // Badly named folders that exist, so that only the name refuses them.
  for (const char* name : {"stage-ABCDEFGH", "stage-abc", "stage-abcdefg!", "stage-abcdefghi"})
    makeDirs(s.state + "/" + name, 0700);
  // This folder is well named and private, but its parent is a staging folder and not the state
  // folder.
  makeDirs(real + "/stage-nestedxx", 0700);
  const std::vector<std::string> refused = {
      s.state + "/stage-ABCDEFGH",  s.state + "/stage-abc",         s.state + "/stage-abcdefg!",
      s.state + "/stage-abcdefghi", s.state + "/stage-missingx",    s.state + "/stage-linkedxx",
      s.state + "/stage-plainfil",  s.dir / "other/stage-abcdefgh", real + "/stage-nestedxx",
  };
  for (const std::string& path : refused)
    EXPECT_EQ(failureOf([&] { removeStaging(path, s.state); }), "Invalid staging cleanup target")
        << path;
  EXPECT_TRUE(exists(real + "/item"));
  EXPECT_TRUE(exists(s.dir / "other/stage-abcdefgh"));
  // Reading through the link shows that both the link and the folder behind it survived.
  EXPECT_EQ(readFile(s.state + "/stage-linkedxx/item"), "data");
}

TEST(RemoveStaging, RemovesThroughALinkedStateFolderAndKeepsLinkTargets) {
  Scope s;
  const std::string stage = s.stage();
  writeFile(s.dir / "outside", "keep");
  makeDirs(s.dir / "outsideFolder");
  writeFile(s.dir / "outsideFolder/inner", "keep");
  makeDirs(stage + "/deep/er", 0700);
  // One link leads to a file and the other, a level deeper, to a folder with contents. A walk that
  // followed either would reach entries outside the staging folder.
  ASSERT_EQ(symlink((s.dir / "outside").c_str(), (stage + "/deep/toFile").c_str()), 0);
  ASSERT_EQ(symlink((s.dir / "outsideFolder").c_str(), (stage + "/deep/er/toFolder").c_str()), 0);
  ASSERT_EQ(symlink(s.state.c_str(), (s.dir / "stateLink").c_str()), 0);

  // Both arguments go through the link, and the parent check passes because both are resolved
  // before they are compared.
  removeStaging(s.dir / "stateLink/stage-abcd_123", s.dir / "stateLink");
  // An empty state folder shows that the name it was set aside under is gone too, not just the
  // staging name.
  EXPECT_EQ(names(s.state), std::vector<std::string>{});
  EXPECT_EQ(readFile(s.dir / "outside"), "keep");
  EXPECT_EQ(readFile(s.dir / "outsideFolder/inner"), "keep");
  EXPECT_TRUE(exists(s.state));
}

TEST(RemoveStaging, RefusesAFolderThatIsNotPrivate) {
  Scope s;
  const std::string stage = s.stage();
  // Mode 0750 gives the group read and search permission, which is enough for a refusal even
  // though the owner is right.
  chmod(stage.c_str(), 0750);
  EXPECT_EQ(failureOf([&] { removeStaging(stage, s.state); }), "Staging directory is not private");
  EXPECT_TRUE(exists(stage + "/item"));
  if (runningAsRoot()) {
    // The mode is made private again so that the foreign owner alone causes the second refusal.
    chmod(stage.c_str(), 0700);
    ASSERT_EQ(chown(stage.c_str(), 65534, 65534), 0);
    EXPECT_EQ(failureOf([&] { removeStaging(stage, s.state); }),
              "Staging directory is not private");
    EXPECT_TRUE(exists(stage + "/item"));
  }
}

TEST(RemoveStaging, UnlocksVettedEntriesOnly) {
  Scope s;
  const std::string stage = s.stage();
  makeDirs(stage + "/sub", 0700);
  writeFile(stage + "/sub/locked", "x");
  if (!lock(stage + "/sub/locked")) GTEST_SKIP() << "the file system refuses the immutable flag";
  // The folder is locked after its file exists, since an immutable folder accepts no new entries.
  // It would not let the file be removed either, so both flags have to be cleared for the removal
  // to work.
  ASSERT_TRUE(lock(stage + "/sub"));
  removeStaging(stage, s.state);
  EXPECT_EQ(names(s.state), std::vector<std::string>{});

  // A locked file with a second hard link could be anyone's file: nothing
  // is unlocked and nothing removed.
  const std::string second = s.stage("stage-zz999999");
  writeFile(second + "/a", "x");
  writeFile(second + "/locked", "x");
  // The link is made before locking, because an immutable file cannot be given another one. The
  // link count is now 2.
  ASSERT_EQ(link((second + "/locked").c_str(), (s.dir / "elsewhere").c_str()), 0);
  ASSERT_TRUE(lock(second + "/locked"));
  EXPECT_EQ(failureOf([&] { removeStaging(second, s.state); }), "Unsafe protected staging entry");
  EXPECT_TRUE(locked(second + "/locked"));
  EXPECT_TRUE(exists(second + "/a"));
  EXPECT_TRUE(exists(second + "/item"));

  // Another user's locked file is refused too.
  if (runningAsRoot()) {
    const std::string third = s.stage("stage-yy999999");
    writeFile(third + "/theirs", "x");
    // The owner is changed before the flag is set, since an immutable file refuses a change of
    // owner. The file has one link, so only its owner can be the reason for the refusal.
    ASSERT_EQ(chown((third + "/theirs").c_str(), 65534, 65534), 0);
    ASSERT_TRUE(lock(third + "/theirs"));
    EXPECT_EQ(failureOf([&] { removeStaging(third, s.state); }), "Unsafe protected staging entry");
    EXPECT_TRUE(locked(third + "/theirs"));
  }
}

TEST(RemoveStaging, StopsAtAnotherFileSystem) {
  if (!runningAsRoot()) GTEST_SKIP() << "mounting a file system needs root";
  Scope s;
  const std::string stage = s.stage();
  makeDirs(stage + "/mnt", 0700);
  // The mounted tmpfs has a device number of its own, so the folder mnt no longer matches the
  // device of the staging folder.
  if (mount("tmpfs", (stage + "/mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "tmpfs cannot be mounted here: " << strerror(errno);
  writeFile(stage + "/mnt/theirs", "keep");
  EXPECT_EQ(failureOf([&] { removeStaging(stage, s.state); }),
            "Staging filesystem boundary encountered");
  EXPECT_EQ(readFile(stage + "/mnt/theirs"), "keep");
  EXPECT_TRUE(exists(stage + "/item"));
  // A failed EXPECT does not end the test, so this line is still reached and the mount does not
  // outlast it.
  umount2((stage + "/mnt").c_str(), MNT_DETACH);
}

// Setting a staging folder aside vets it exactly as removing it does: a
// refusal leaves it where it was, and what it accepts moves whole, unlocked.
TEST(SetStagingTreeAside, MovesOnlyAVettedAndUnlockedFolder) {
  Scope s;
  // The state folder is read again on each call, so the same helper serves before and after the
  // move.
  const auto aside = [&] {
    std::vector<std::string> found;
    for (const std::string& name : names(s.state))
      if (Aside::isAsideName(name)) found.push_back(name);
    return found;
  };
  const std::string open = s.stage("stage-open0000");
  chmod(open.c_str(), 0750);
  EXPECT_EQ(failureOf([&] { Files::setStagingTreeAside(open, s.state); }),
            "Staging directory is not private");
  // This path lies outside the state folder and was never created. Its valid name passes, and the
  // missing folder is what gets it refused.
  EXPECT_EQ(failureOf([&] { Files::setStagingTreeAside(s.dir / "stage-abcdefgh", s.state); }),
            "Invalid staging cleanup target");
  if (runningAsRoot()) {
    const std::string mounted = s.stage("stage-mounted0");
    makeDirs(mounted + "/mnt", 0700);
    // A failed mount leaves out just this check, unlike in the test above, so the rest of the test
    // still runs.
    if (mount("tmpfs", (mounted + "/mnt").c_str(), "tmpfs", 0, "size=1m") == 0) {
      EXPECT_EQ(failureOf([&] { Files::setStagingTreeAside(mounted, s.state); }),
                "Staging filesystem boundary encountered");
      umount2((mounted + "/mnt").c_str(), MNT_DETACH);
    }
    EXPECT_TRUE(exists(mounted + "/item"));
  }
  EXPECT_TRUE(exists(open + "/item"));
  // None of the refusals so far may have renamed anything.
  EXPECT_TRUE(aside().empty());

  const std::string stage = s.stage();
  makeDirs(stage + "/sub", 0700);
  writeFile(stage + "/sub/locked", "x");
  // The result is kept instead of skipping the test, because the move can be checked even where
  // the flag is refused.
  const bool locking = lock(stage + "/sub/locked");
  const std::string name = Files::setStagingTreeAside(stage, s.state);
  // Exactly one entry was set aside, and it bears the returned name.
  EXPECT_EQ(aside(), std::vector<std::string>{name});
  EXPECT_FALSE(exists(stage));
  EXPECT_EQ(readFile(s.state + "/" + name + "/item"), "data");
  if (locking) {
    EXPECT_FALSE(locked(s.state + "/" + name + "/sub/locked"));
  }
}

}  // namespace
