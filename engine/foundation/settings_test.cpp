/*
 * Exercises the settings document on real files in a temporary folder for each test. The load
 * tests cover which file is chosen and what is refused; the write tests check that a document is
 * replaced whole or left as it was, with no temporary file behind. The write failures are provoked
 * through the value, the folder, the rename and a file-size limit.
 */
#include "foundation/settings.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>

#include "foundation/errors.h"
#include "test_support.h"

namespace {

TEST(SettingsLoad, PicksSettingsThenPresetThenDefault) {
  TempDir dir;
  const std::string preset = dir / "config.json";
  // Neither file exists yet, so the preset's path alone must not cause an error.
  EXPECT_EQ(Settings::load(preset, dir.path()),
            JSON::object({{"drives", JSON::array()}, {"sources", JSON::array()}}));
  writeFile(preset, "{\"sources\": [], \"x\": 1}");
  EXPECT_EQ(*Settings::load(preset, dir.path()).get("x"), JSON(1));
  writeFile(dir / "settings.json", "{\"y\": 2}");
  JSON loaded = Settings::load(preset, dir.path());
  // Comparing the whole object shows that the preset's "x" is not merged in.
  EXPECT_EQ(loaded, JSON::object({{"y", 2}}));
}

TEST(SettingsLoad, RefusesLinksAndNonObjects) {
  TempDir dir;
  writeFile(dir / "config.json", "{}");
  // The link points nowhere and a valid preset exists, so a check that followed links would fall
  // back to the preset instead of refusing.
  ASSERT_EQ(symlink("missing.json", (dir / "settings.json").c_str()), 0);
  try {
    Settings::load(dir / "config.json", dir.path());
    FAIL() << "a link was accepted";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.message, "Settings file cannot be a link");
  }
  // The link has to go first, so that the cases below meet a plain file and fail for its content.
  unlink((dir / "settings.json").c_str());
  writeFile(dir / "settings.json", "[1, 2]");
  EXPECT_THROW(Settings::load(dir / "config.json", dir.path()), FormatError);
  writeFile(dir / "settings.json", "{nope");
  EXPECT_THROW(Settings::load(dir / "config.json", dir.path()), FormatError);
}

TEST(SettingsAtomicWrite, WritesPrivateFileAndLeavesNoTemporary) {
  TempDir dir;
  // Under this mask an ordinary file created with 0666 would become 0644, so the 0600 below must
  // come from the writer.
  umask(022);
  const std::string target = dir / "settings.json";
  Settings::atomicWrite(target, JSON::object({{"a", 1}}));
  EXPECT_EQ(readFile(target), "{\n  \"a\" : 1\n}\n");
  EXPECT_EQ(fileMode(target), 0600);
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"settings.json"});
}

TEST(SettingsAtomicWrite, FailuresLeaveTheOldFile) {
  TempDir dir;
  const std::string target = dir / "doc.json";
  writeFile(target, "old");
  // JSON has no form for NaN, so the value is refused and the old text must survive.
  EXPECT_THROW(Settings::atomicWrite(target, JSON::object({{"x", NAN}})), FormatError);
  try {
    Settings::atomicWrite(dir / "missing/doc.json", JSON(1));
    FAIL();
  } catch (const OSError& e) {
    EXPECT_EQ(e.number(), ENOENT);
  }
  // A folder in the target's place makes the rename fail.
  makeDirs(dir / "taken");
  writeFile(dir / "taken/inner", "x");
  EXPECT_THROW(Settings::atomicWrite(dir / "taken", JSON(1)), OSError);
  EXPECT_EQ(readFile(target), "old");
  auto left = names(dir.path());
  // The order of a folder's entries is not fixed, so the names are sorted before comparing.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"doc.json", "taken"}));
}

// A write that the file system refuses reports the refusal (a full drive
// reads as ENOSPC, not as an input/output error). A file-size limit stands in
// for the full drive, in a child process so that the limit stays there.
TEST(SettingsAtomicWrite, AFailedWriteReportsItsOwnError) {
  TempDir dir;
  const std::string target = dir / "doc.json";
  writeFile(target, "old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit on each path, so it neither runs TempDir's destructor on the
  // folder the parent still uses nor reports test results of its own.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // 16 bytes is less than the 100-character text needs. With SIGXFSZ ignored, the write over the
    // limit fails with EFBIG instead of ending the process.
    const struct rlimit limit = {16, 16};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The exit code carries the outcome to the parent: 0 for EFBIG, 1 for another OSError, 2 when
    // the write raised nothing.
    try {
      Settings::atomicWrite(target, JSON::object({{"text", std::string(100, 'x')}}));
    } catch (const OSError& e) {
      ::_exit(e.number() == EFBIG ? 0 : 1);
    }
    ::_exit(2);
  }
  int status = 0;
  // The child must have ended before the folder is inspected.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"doc.json"});
}

// Both a link to a real file and a dangling one count as links; a plain file and a missing name do
// not.
TEST(SettingsIsLink, Table) {
  TempDir dir;
  writeFile(dir / "f", "");
  symlink("f", (dir / "l").c_str());
  symlink("nowhere", (dir / "d").c_str());
  EXPECT_FALSE(Settings::isLink(dir / "f"));
  EXPECT_TRUE(Settings::isLink(dir / "l"));
  EXPECT_TRUE(Settings::isLink(dir / "d"));
  EXPECT_FALSE(Settings::isLink(dir / "absent"));
}

}  // namespace
