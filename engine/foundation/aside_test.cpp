/*
 * Checks on real folders in a temporary directory how a folder is renamed out of the way and later
 * deleted. Apart from the test of names, each test makes stage folders in a state folder, renames
 * them through StateFolder and runs Aside::removeAll. What is then left on disk decides the
 * result: link targets, similar names, a locked folder and a mounted file system must survive.
 */
#include "foundation/aside.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include "foundation/fd.h"
#include "test_support.h"

namespace {

TEST(Aside, NamesAreThePrefixAnd32LowerCaseHexDigits) {
  const std::string hex(32, 'a');
  EXPECT_TRUE(Aside::isAsideName(".removing-" + hex));
  EXPECT_TRUE(Aside::isAsideName(".removing-0123456789abcdef0123456789abcdef"));
  // Near misses: 31 digits, 33 digits, upper case, a g, no leading dot, other prefixes. The name
  // without the dot carries an extra digit, so at 9 + 33 = 42 characters it is as long as a valid
  // one (10 + 32) and its length alone cannot reject it.
  for (const std::string& name :
       {".removing-" + hex.substr(1), ".removing-" + hex + "0", ".removing-" + std::string(32, 'A'),
        ".removing-" + std::string(31, 'a') + "g", "removing-" + hex + "a", ".pending-" + hex,
        std::string("stage-abcdefgh")})
    EXPECT_FALSE(Aside::isAsideName(name)) << name;
}

struct StateFolder {
  TempDir dir;
  std::string state = dir / "state";
  StateFolder() { makeDirs(state, 0700); }
  // Moves folder name of the state folder aside; the new name.
  std::string setAside(const std::string& name) const {
    UniqueFd folder(::open(state.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The same descriptor is passed twice, so the folder stays directly under state and only its
    // name changes.
    return Aside::moveAside(folder.get(), name, folder.get(), state + "/" + name);
  }
  std::vector<std::string> aside() const {
    std::vector<std::string> found;
    for (const std::string& name : names(state))
      if (Aside::isAsideName(name)) found.push_back(name);
    return found;
  }
};

TEST(Aside, RemovesWhatWasSetAsideAndNothingElse) {
  StateFolder s;
  makeDirs(s.state + "/stage-abcdefgh/deep/er", 0700);
  writeFile(s.state + "/stage-abcdefgh/deep/er/file", "x");
  writeFile(s.dir / "outside", "keep");
  makeDirs(s.dir / "outsideFolder");
  writeFile(s.dir / "outsideFolder/inner", "keep");
  // One link to a file and one, deeper down, to a folder: a removal that followed either would
  // destroy content read back at the end.
  ASSERT_EQ(symlink((s.dir / "outside").c_str(), (s.state + "/stage-abcdefgh/toFile").c_str()), 0);
  ASSERT_EQ(symlink((s.dir / "outsideFolder").c_str(),
                    (s.state + "/stage-abcdefgh/deep/toFolder").c_str()),
            0);
  // Names the remover must leave alone, one of them a link named like a
  // folder set aside.
  makeDirs(s.state + "/.removing-short", 0700);
  makeDirs(s.state + "/history", 0700);
  ASSERT_EQ(symlink((s.dir / "outsideFolder").c_str(),
                    (s.state + "/.removing-" + std::string(32, 'b')).c_str()),
            0);

  // The link made above has a name of the full form, so this shows that a matching name is not
  // enough: a link does not count as waiting.
  EXPECT_FALSE(Aside::anyWaiting(s.state));
  const std::string aside = s.setAside("stage-abcdefgh");
  EXPECT_TRUE(Aside::isAsideName(aside));
  EXPECT_FALSE(exists(s.state + "/stage-abcdefgh"));
  EXPECT_EQ(readFile(s.state + "/" + aside + "/deep/er/file"), "x");
  EXPECT_TRUE(Aside::anyWaiting(s.state));

  Aside::removeAll(s.state);
  EXPECT_FALSE(exists(s.state + "/" + aside));
  EXPECT_FALSE(Aside::anyWaiting(s.state));
  EXPECT_EQ(names(s.state), (std::vector<std::string>{".removing-" + std::string(32, 'b'),
                                                      ".removing-short", "history"}));
  EXPECT_EQ(readFile(s.dir / "outside"), "keep");
  EXPECT_EQ(readFile(s.dir / "outsideFolder/inner"), "keep");
}

// "--state" may name a link to the state folder: what the run set aside
// there is found and removed all the same.
TEST(Aside, AStateFolderReachedThroughALinkIsCleared) {
  StateFolder s;
  makeDirs(s.state + "/stage-abcdefgh", 0700);
  writeFile(s.state + "/stage-abcdefgh/file", "x");
  s.setAside("stage-abcdefgh");
  const std::string linked = s.dir / "linkedState";
  ASSERT_EQ(symlink(s.state.c_str(), linked.c_str()), 0);
  EXPECT_TRUE(Aside::anyWaiting(linked));
  Aside::removeAll(linked);
  EXPECT_TRUE(s.aside().empty());
  EXPECT_FALSE(Aside::anyWaiting(linked));
}

TEST(Aside, AFolderAnotherRemoverHoldsIsLeftToIt) {
  StateFolder s;
  makeDirs(s.state + "/stage-aaaaaaaa", 0700);
  makeDirs(s.state + "/stage-bbbbbbbb", 0700);
  writeFile(s.state + "/stage-aaaaaaaa/file", "x");
  const std::string held = s.setAside("stage-aaaaaaaa");
  const std::string free = s.setAside("stage-bbbbbbbb");
  // A flock belongs to the open file description, not to the process, so this lock conflicts with
  // any separate open of the folder even within this test. Closing the descriptor releases it, as
  // the death of its process would.
  UniqueFd holder(::open((s.state + "/" + held).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);

  Aside::removeAll(s.state);
  EXPECT_EQ(s.aside(), std::vector<std::string>{held});
  EXPECT_TRUE(exists(s.state + "/" + held + "/file"));

  // Its remover was killed: the next one takes the folder.
  holder.reset();
  Aside::removeAll(s.state);
  EXPECT_TRUE(s.aside().empty());
}

TEST(Aside, AMountInsideAFolderSetAsideIsNeverEntered) {
  if (!runningAsRoot()) GTEST_SKIP() << "mounting a file system needs root";
  StateFolder s;
  makeDirs(s.state + "/stage-abcdefgh/mnt", 0700);
  const std::string aside = s.setAside("stage-abcdefgh");
  const std::string mountPoint = s.state + "/" + aside + "/mnt";
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "tmpfs cannot be mounted here: " << strerror(errno);
  writeFile(mountPoint + "/theirs", "keep");
  Aside::removeAll(s.state);
  EXPECT_EQ(readFile(mountPoint + "/theirs"), "keep");
  // The check above is an EXPECT, so differing content still reaches this line. MNT_DETACH takes
  // the mount out of the tree even when it is busy, before s is destroyed.
  umount2(mountPoint.c_str(), MNT_DETACH);
}

}  // namespace
