/*
 * Checks the path rules against tables of inputs and expected results. The lexical rules run on
 * fixed strings; the rules that read the home folder, the working folder or links run in temporary
 * folders, after the environment and the working folder are set by scoped helpers. Each table loop
 * streams its input into the assertion, so that a failure names the row. The default state folder
 * is checked only where __APPLE__ is not defined, since XDG_DATA_HOME plays no part in the macOS
 * location.
 */
#include "foundation/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "test_support.h"

namespace {

#ifndef __APPLE__
TEST(Paths, DefaultStateIsInTheUsersDataFolder) {
  ScopedEnv home("HOME", "/home/ann");
  struct Case {
    // Null stands for a variable that is not set, "" for one set to nothing; both must fall back
    // to the folder under HOME.
    const char* dataHome;
    std::string expected;
  } cases[] = {
      {nullptr, "/home/ann/.local/share/Halvorn Backup"},
      {"", "/home/ann/.local/share/Halvorn Backup"},
      {"/data/ann", "/data/ann/Halvorn Backup"},
      // a relative data folder is invalid and ignored
      {"relative/share", "/home/ann/.local/share/Halvorn Backup"},
  };
  for (const auto& c : cases) {
    ScopedEnv data("XDG_DATA_HOME", c.dataHome);
    EXPECT_EQ(Paths::defaultState(), c.expected) << (c.dataHome ? c.dataHome : "(unset)");
  }
}
#endif

// The lexical rules, side by side on the paths where they part ways: the
// empty path, the root, a leading "//", a trailing "/", "." and "..".
TEST(PathRules, LexicalEdgeCases) {
  struct Case {
    std::string path;
    // The folder is the text before the last "/", or "/" when that text is empty: "///x" gives
    // "//", "/x" gives "/". Without any "/" it is ".".
    std::string folder, name;  // splitPath
    // In "a/../../b" the first ".." takes away "a" and the second finds nothing to take, so "../b"
    // is left; in "/../x" it is dropped at the root.
    std::string normal;        // normalizedPath
    // Taken after normalising, so "./a//b/" ends in "b" here although splitPath gives an empty
    // name for it.
    std::string last;          // lastComponent
  } cases[] = {
      {"", ".", "", ".", ""},
      {"/", "/", "", "/", ""},
      {"//", "/", "", "//", ""},
      {"///x", "//", "x", "/x", "x"},
      {"//x", "/", "x", "//x", "x"},
      {"/x", "/", "x", "/x", "x"},
      {"x", ".", "x", "x", "x"},
      {".", ".", ".", ".", ""},
      {"..", ".", "..", "..", ".."},
      {"../..", "..", "..", "../..", ".."},
      {"/..", "/", "..", "/", ""},
      {"/../x", "/..", "x", "/x", "x"},
      {"a/..", "a", "..", ".", ""},
      {"a/../../b", "a/../..", "b", "../b", "b"},
      {"a/b/../../..", "a/b/../..", "..", "..", ".."},
      {"./a//b/", "./a//b", "", "a/b", "b"},
      {"/a/./b/../c/", "/a/./b/../c", "", "/a/c", "c"},
      {"/Volumes/Backup/", "/Volumes/Backup", "", "/Volumes/Backup", "Backup"},
      {"/Volumes/a/../B", "/Volumes/a/..", "B", "/Volumes/B", "B"},
      {"/Volumes/caf\xC3\xA9", "/Volumes", "caf\xC3\xA9", "/Volumes/caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splitPath(c.path), std::make_pair(c.folder, c.name)) << c.path;
    EXPECT_EQ(normalizedPath(c.path), c.normal) << c.path;
    EXPECT_EQ(lastComponent(c.path), c.last) << c.path;
  }
}

TEST(PathRules, JoinPathAddsOneSlashOnlyBetweenTwoParts) {
  // Only the end of the folder decides about the slash: a name that begins with "/" keeps it, so
  // "a" and "/b" give "a//b".
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/", "b", "/b"}, {"", "b", "b"},
      {"/a", "", "/a"},    {"/a/", "", "/a/"},   {"", "", ""},     {"a", "b/c", "a/b/c"},
      {"//", "b", "//b"},  {"a", "/b", "a//b"},
  };
  for (const auto& [folder, name, joined] : cases)
    EXPECT_EQ(joinPath(folder, name), joined) << folder << " + " << name;
}

TEST(PathRules, IsPathOnComparesWholeComponentsByteForByte) {
  // An empty folder holds the empty path but not "a", because the byte after the folder would have
  // to be "/". The last row's two names look the same on screen and differ in their bytes.
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"/media", "/media", true},
      {"/media/usb", "/media", true},
      {"/media/usb/x", "/media", true},
      {"/mediax", "/media", false},  // a longer name is not inside
      {"/med", "/media", false},
      {"/media", "/media/usb", false},
      {"/", "/", true},  // the root holds every absolute path
      {"/anything", "/", true},
      {"relative", "/", false},
      {"", "/", false},
      {"/a/b", "/a/", true},  // a folder that ends in "/" is followed directly
      {"/a", "/a/", false},
      {"a/b", "a", true},  // relative keys as retention compares them
      {"ab", "a", false},
      {"a", "", false},
      {"", "", true},
      {"/Volumes/cafe\xCC\x81/x", "/Volumes/caf\xC3\xA9", false},  // no Unicode folding
  };
  for (const auto& [path, folder, on] : cases)
    EXPECT_EQ(isPathOn(path, folder), on) << path << " on " << folder;
}

TEST(PathRules, PathBelowIsTheRestInsideTheFolder) {
  // "/lib/Points/A/" counts as on the folder for isPathOn, but nothing follows the "/", so the
  // answer is absent and not an empty string.
  const std::tuple<std::string, std::string, std::optional<std::string>> cases[] = {
      {"/lib/Points/A/x", "/lib/Points/A", "x"},
      {"/lib/Points/A/x/y", "/lib/Points/A", "x/y"},
      {"/lib/Points/A", "/lib/Points/A", std::nullopt},  // the folder itself
      {"/lib/Points/A/", "/lib/Points/A", std::nullopt},
      {"/lib/Points/AB", "/lib/Points/A", std::nullopt},
      {"/elsewhere", "/lib", std::nullopt},
      {"/a/b", "/a/", "b"},
      {"/anything", "/", "anything"},
  };
  for (const auto& [path, folder, below] : cases)
    EXPECT_EQ(pathBelow(path, folder), below) << path << " below " << folder;
}

TEST(PathRules, WorkingFolderAndHomeMakePathsAbsolute) {
  TempDir home;
  TempDir cwd;
  ScopedEnv homeVariable("HOME", home.path().c_str());
  ScopedWorkingFolder inside(cwd.path());
  // The expected paths start from what workingFolder reports, because a temporary folder may be
  // reached through a link and getcwd then spells it differently; the two agree only through
  // realPath.
  const std::string here = workingFolder();
  EXPECT_EQ(realPath(here), realPath(cwd.path()));
  // "~" means the home folder only when alone or followed by "/"; "~other/x" is an ordinary
  // relative name.
  const std::pair<std::string, std::string> absolute[] = {
      {"~", home.path()},
      {"~/Photos/", home / "Photos"},
      {"~other/x", here + "/~other/x"},
      {"Photos", here + "/Photos"},
      {"", here},
      {"/Users/a/../b/", "/Users/b"},
  };
  for (const auto& [path, result] : absolute) EXPECT_EQ(absolutePath(path), result) << path;

  // A path of the command line is made absolute and nothing else.
  const std::pair<std::string, std::string> fromCommandLine[] = {
      {"/x/../y/", "/x/../y/"},
      {"", here},
      {"a/../b", here + "/a/../b"},
      {"~/x", here + "/~/x"},
  };
  // "~" and ".." stay as typed here, whereas absolutePath would replace the one and take away the
  // other.
  for (const auto& [path, result] : fromCommandLine)
    EXPECT_EQ(fromWorkingFolder(path), result) << path;
}

TEST(PathRules, ResolveLinksResolvesWhatExistsAndKeepsTheRest) {
  TempDir dir;
  // The temporary folder may itself lie behind a link, so the expected results are built on its
  // resolved path.
  const std::string real = *realPath(dir.path());
  makeDirs(dir / "target/inner");
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
  ScopedWorkingFolder inside(dir.path());

  EXPECT_EQ(realPath(dir / "link/inner"), real + "/target/inner");
  EXPECT_EQ(realPath(dir / "missing"), std::nullopt);
  // The explicit length keeps the zero byte and the "p" after it; a plain literal would end at
  // "/tm".
  EXPECT_EQ(realPath(std::string("/tm\0p", 5)), std::nullopt);

  // In "link/missing/../y" the link becomes "target" first, then ".." takes away only "missing",
  // which leaves "target/y".
  const std::pair<std::string, std::string> cases[] = {
      {dir / "link", real + "/target"},
      {dir / "link/inner/", real + "/target/inner"},
      {dir / "link/missing/./x", real + "/target/missing/x"},
      {dir / "link/missing/../y", real + "/target/y"},  // ".." of the missing part is lexical
      {"link/inner", real + "/target/inner"},           // relative: from the working folder
      {"/no-such-top-folder/a/../b", "/no-such-top-folder/b"},
      {"", ""},
  };
  for (const auto& [path, resolved] : cases) EXPECT_EQ(resolveLinks(path), resolved) << path;

  EXPECT_TRUE(listsResolvedPath({"/elsewhere", dir / "link/inner"}, real + "/target/inner"));
  // Being inside a listed folder is not enough: the resolved paths must be equal.
  EXPECT_FALSE(listsResolvedPath({dir / "link"}, real + "/target/inner"));
}

}  // namespace
