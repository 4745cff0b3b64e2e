/*
 * Pins down the rules, texts and file effects of BackupSources. Most tests are tables: each row
 * holds an input and the exact result, and a failure prints the row's input or expected message.
 * Helpers turn JSON into entries and a thrown EngineError into its message, so a refusal and a
 * success can stand in the same table. SourceTree builds a folder tree with links for the path
 * checks, and SourceActions a state folder for the actions that load and save. The tests use real
 * files in a temporary folder, so links, modes and missing paths behave as they do in use.
 */
#include "foundation/sources.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "foundation/errors.h"
#include "foundation/settings.h"
#include "test_support.h"

namespace {

using Texts = std::vector<std::string>;

// Turns the outcome into a text that can be compared: the message of an EngineError, or "(no
// refusal)" when the action returns. Other exceptions, such as OSError, pass through and fail the
// test.
std::string refusal(const std::function<void()>& action) {
  try {
    action();
  } catch (const EngineError& e) {
    return e.message;
  }
  return "(no refusal)";
}

// An entry as the unit reads it from the settings.
SourceEntry entry(const JSON& json) {
  return SourceEntry::decode(json);
}
// Decodes each element the way sourcesOf does for a "sources" list, without needing a whole
// configuration.
std::vector<SourceEntry> entries(const JSON::Array& list) {
  std::vector<SourceEntry> read;
  for (const JSON& item : list) read.push_back(SourceEntry::decode(item));
  return read;
}

// Leaves out "enabled" and "repos", so the entry counts as enabled and has no mirror list; tests
// that need them add them.
JSON source(const std::string& name, const std::string& type, const std::string& path) {
  return JSON::object({{"name", name}, {"type", type}, {"path", path}});
}

JSON parsed(const std::string& text) {
  return JSON::parse(text);
}

// Runs a test body with HOME and the working folder set, restoring both.
class Surroundings {
 public:
  // The members are restored in reverse order, the working folder first and then HOME. An object
  // must live as long as the calls that resolve "~" or relative paths.
  Surroundings(const std::string& home, const std::string& cwd)
      : home_("HOME", home.c_str()), cwd_(cwd) {}

 private:
  ScopedEnv home_;
  ScopedWorkingFolder cwd_;
};

// The rows cover a "sources" key that wins even when it is empty, null or an object, elements that
// are no objects and become {}, and the legacy keys. Values that are not truthy, here "" and
// false, give no source, while the number 5 does.
TEST(BackupSourcesOf, SourcesKeyDecidesElseLegacyKeys) {
  struct Case {
    std::string configuration;
    std::string sources;
  } cases[] = {
      {"{}", "[]"},
      {R"({"sources": [], "vault": "/v.dmg"})", "[]"},
      {R"({"sources": null, "vault": "/v.dmg"})", "[]"},
      {R"({"sources": {"name": "x"}})", "[]"},
      {R"({"sources": [{"name": "A", "extra": 1}, 3, null]})",
       R"([{"name": "A", "extra": 1}, {}, {}])"},
      {R"({"vault": "/v.dmg", "github": ""})",
       R"([{"name": "Vault", "type": "image", "path": "/v.dmg", "enabled": true}])"},
      {R"({"github": "/g", "documents": 5, "vault": false})",
       R"([{"name": "Documents", "type": "folder", "path": 5, "enabled": true},
           {"name": "Git", "type": "git", "path": "/g", "enabled": true}])"},
  };
  for (const auto& c : cases) {
    // Each entry is kept as it was read: extra members, and values of any case.
    JSON::Array list;
    // Compares the encoded entries, so a member that was lost or added in decoding would show up
    // here.
    for (const SourceEntry& entry : BackupSources::sourcesOf(parsed(c.configuration)))
      list.push_back(entry.encode());
    EXPECT_EQ(JSON(std::move(list)), parsed(c.sources)) << c.configuration;
  }
}

// Nearly all rows break one rule; the last breaks several, to show that entry order decides: the
// first entry's unknown type is reported, not its missing path or the second entry's bad name.
TEST(BackupSourcesValidate, ReportsTheFirstBrokenRule) {
  const std::string shortName = "Each source needs a short name without \"/\"";
  // Used with a space at each end: 61 scalars in all although only 59 remain after trimming, so
  // the refusal proves that the length is taken from the stored text.
  const std::string letters59(59, 'a');
  struct Case {
    std::string list;
    std::string message;
  } cases[] = {
      {R"([])", "(no refusal)"},
      {R"([{"name": "A", "type": "folder", "path": "/a"}])", "(no refusal)"},
      {R"([{"type": "folder", "path": "/a"}])", shortName},
      {R"([{"name": 3, "type": "folder", "path": "/a"}])", shortName},
      {R"([{"name": " \t\u2028", "type": "folder", "path": "/a"}])", shortName},
      {R"([{"name": "a/b", "type": "folder", "path": "/a"}])", shortName},
      {R"([{"name": ".x", "type": "folder", "path": "/a"}])", shortName},
      // the stored text is judged untrimmed
      {R"([{"name": " .x", "type": "folder", "path": "/a"}])", "(no refusal)"},
      {"[{\"name\": \"" + std::string(60, 'a') + "\", \"type\": \"folder\", \"path\": \"/a\"}]",
       "(no refusal)"},
      {"[{\"name\": \"" + std::string(61, 'a') + "\", \"type\": \"folder\", \"path\": \"/a\"}]",
       shortName},
      {"[{\"name\": \" " + letters59 + " \", \"type\": \"folder\", \"path\": \"/a\"}]", shortName},
      {R"([{"name": "Photos", "type": "folder", "path": "/a"},
           {"name": "PHOTOS", "type": "folder", "path": "/b"}])",
       "Two sources are named PHOTOS"},
      // lower-cased names compare by canonical equivalence
      {R"([{"name": "\u00c9t\u00e9", "type": "folder", "path": "/a"},
           {"name": "e\u0301te\u0301", "type": "folder", "path": "/b"}])",
       "Two sources are named e\u0301te\u0301"},
      {R"([{"name": "A", "type": "zip", "path": "/a"}])", "A: unknown source type"},
      {R"([{"name": "A", "path": "/a"}])", "A: unknown source type"},
      {R"([{"name": "A", "type": "folder", "path": "a"}])",
       "A: the source path must be a full path"},
      {R"([{"name": "A", "type": "folder"}])", "A: the source path must be a full path"},
      {R"([{"name": "A", "type": "folder", "path": "/a", "repos": null}])", "(no refusal)"},
      {R"([{"name": "A", "type": "folder", "path": "/a", "repos": ["x.git"]}])",
       "A: a repository list is only for Git sources"},
      {R"([{"name": "A", "type": "git", "path": "/a", "repos": []}])",
       "A: a repository list is only for Git sources"},
      {R"([{"name": "A", "type": "git", "path": "/a", "repos": "x.git"}])",
       "A: a repository list is only for Git sources"},
      {R"([{"name": "A", "type": "git", "path": "/a", "repos": ["x.git", "y"]}])",
       "A: repository names end in .git and contain no \"/\""},
      {R"([{"name": "A", "type": "git", "path": "/a", "repos": ["a/x.git"]}])",
       "A: repository names end in .git and contain no \"/\""},
      {R"([{"name": "A", "type": "git", "path": "/a", "repos": [".x.git"]}])",
       "A: repository names end in .git and contain no \"/\""},
      {R"([{"name": "A", "type": "git", "path": "/a", "repos": [1]}])",
       "A: repository names end in .git and contain no \"/\""},
      // entries are tested in order; the first failure wins
      {R"([{"name": "A", "type": "zip"}, {"name": "/"}])", "A: unknown source type"},
  };
  for (const auto& c : cases) {
    // Each row's text must be a JSON list, since the pointer from arrayValue is dereferenced
    // unchecked.
    const JSON list = parsed(c.list);
    EXPECT_EQ(refusal([&] { BackupSources::validate(entries(*list.arrayValue())); }), c.message)
        << c.list;
  }
}

TEST(BackupSourcesValidate, CountsUnicodeScalarsNotBytes) {
  std::string sixty;
  // Each é takes two bytes, so the name has 60 scalars in 120 bytes. It must pass, and one more
  // letter, the 61st scalar, must be refused; a limit counted in bytes would fail the first check.
  for (int i = 0; i < 60; ++i) sixty += "\xC3\xA9";  // é
  EXPECT_EQ(refusal([&] { BackupSources::validate({entry(source(sixty, "folder", "/a"))}); }),
            "(no refusal)");
  EXPECT_NE(refusal([&] { BackupSources::validate({entry(source(sixty + "x", "folder", "/a"))}); }),
            "(no refusal)");
}

// A small tree: files, folders, links and a Git mirror folder.
class SourceTree : public ::testing::Test {
 protected:
  // Each entry serves a particular check. Of those in "git", only "b.git", "A.git" and ".git"
  // count as mirrors: "other" has the wrong ending, "c.git" is a link and "d.git" a file. ASSERT
  // is used for the links because the tests would mean nothing without them.
  void SetUp() override {
    makeDirs(dir / "folder");
    writeFile(dir / "image.dmg", "image");
    ASSERT_EQ(symlink((dir / "folder").c_str(), (dir / "link").c_str()), 0);
    // The target does not exist, so stat fails while lstat still sees a link.
    ASSERT_EQ(symlink("missing", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(symlink((dir / "image.dmg").c_str(), (dir / "imagelink").c_str()), 0);
    makeDirs(dir / "git/b.git");
    makeDirs(dir / "git/A.git");
    makeDirs(dir / "git/.git");
    makeDirs(dir / "git/other");
    ASSERT_EQ(symlink((dir / "folder").c_str(), (dir / "git/c.git").c_str()), 0);
    writeFile(dir / "git/d.git", "not a folder");
    // "x.gitx" contains ".git" but does not end in it, so this folder has no mirrors.
    makeDirs(dir / "emptygit/x.gitx");
  }
  TempDir dir;
};

// Covers the order of the checks as well as the texts: a dangling link is "is a link" rather than
// "not found", and the path under /Volumes is refused without having to exist. An entry without a
// type, or with an unknown one, is only checked for existence.
TEST_F(SourceTree, CheckPathReportsTheFirstProblem) {
  struct Case {
    JSON entry;
    Texts problems;
  } cases[] = {
      {source("A", "folder", dir / "link"), {"is a link"}},
      {source("A", "image", dir / "dangling"), {"is a link"}},
      // a link in a lexically removed part does not count
      {source("A", "folder", dir / "link/.."), {}},
      {source("A", "folder", "/Volumes/Data/x"), {"is on an external drive (not supported yet)"}},
      {source("A", "folder", dir / "missing"), {"not found"}},
      {JSON::object({{"name", "A"}, {"path", dir / "missing"}}), {"not found"}},
      {JSON::object({{"name", "A"}, {"path", dir / "image.dmg"}}), {}},
      {source("A", "image", dir / "image.dmg"), {}},
      {source("A", "image", dir / "folder"), {"is not a file"}},
      {source("A", "image", "/dev/null"), {"is not a file"}},
      {source("A", "folder", dir / "folder/./"), {}},
      {source("A", "folder", dir / "image.dmg"), {"is not a folder"}},
      {source("A", "git", dir / "image.dmg"), {"is not a folder"}},
      {source("A", "git", dir / "git"), {}},
      {source("A", "git", dir / "emptygit"), {"has no Git mirrors (*.git)"}},
      {source("A", "other", dir / "image.dmg"), {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BackupSources::checkPath(entry(c.entry)), c.problems) << c.entry.line();

  JSON listed = source("A", "git", dir / "git");
  // "y.git" and "z.git" do not exist and "d.git" is a file, so these three are missing, named in
  // stored order. "c.git" is a link to a folder and is accepted, because a listed name only has to
  // lead to a folder.
  listed.set("repos", JSON::array({"b.git", "y.git", "d.git", "c.git", "z.git"}));
  EXPECT_EQ(BackupSources::checkPath(entry(listed)), Texts{"missing y.git, d.git, z.git"});
}

TEST_F(SourceTree, GitReposAreFoldersNotLinksInCodePointOrder) {
  // The order is by code point: "." comes before "A", and "A" before "b". An order that ignores
  // case would agree here, but the listing order of the file system need not.
  EXPECT_EQ(BackupSources::gitRepos(entry(source("A", "git", dir / "git"))),
            (Texts{".git", "A.git", "b.git"}));
  // The folder does not exist, yet there is no error: a stored list is returned without reading
  // the disk. It keeps its order and loses the element that is no text.
  JSON listed = source("A", "git", dir / "nowhere");
  listed.set("repos", JSON::array({"z.git", 3, "a.git"}));
  EXPECT_EQ(BackupSources::gitRepos(entry(listed)), (Texts{"z.git", "a.git"}));
  // Without a stored list the folder must be read, so a missing folder throws, and so does an
  // entry with no path at all.
  EXPECT_THROW(BackupSources::gitRepos(entry(source("A", "git", dir / "nowhere"))), OSError);
  EXPECT_THROW(BackupSources::gitRepos(SourceEntry{.type = "git"}), OSError);
}

TEST_F(SourceTree, UnreadableGitFolderCannotBeRead) {
  // Root lists every folder: the check runs in a child that has given root up.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  // Takes away the right to read but keeps the right to enter: stat still reports a folder, and
  // only the listing fails. That leads to "cannot be read" instead of an earlier problem.
  ASSERT_EQ(chmod((dir / "git").c_str(), 0311), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The groups and the group id are given up before the user id, because after setuid the
    // process no longer has the right to change them. Code 3 keeps a failure here apart from a
    // wrong answer, which is 1.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(3);
    const Texts problems = BackupSources::checkPath(entry(source("A", "git", dir / "git")));
    // _exit ends the child at once, without running destructors or the rest of the test program;
    // otherwise the child could remove the folder tree the parent still uses.
    _exit(problems == Texts{"cannot be read"} ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Also fails when a signal ended the child; the raw status is printed to tell the cases apart.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Gives back the right to read, which the removal of the tree needs.
  chmod((dir / "git").c_str(), 0755);
}

TEST_F(SourceTree, GitMirrorWithANameThatIsNotUtf8IsNeverLeftOut) {
  // The byte FF never occurs in UTF-8. The other mirrors in the folder are fine, yet the whole
  // call must fail, and checkPath must turn that failure into its text.
  makeDirs(dir / "git/\xFF.git");
  EXPECT_THROW(BackupSources::gitRepos(entry(source("A", "git", dir / "git"))), OSError);
  EXPECT_EQ(BackupSources::checkPath(entry(source("A", "git", dir / "git"))),
            Texts{"cannot be read"});
}

TEST_F(SourceTree, RegularFileFollowsLinks) {
  EXPECT_TRUE(BackupSources::isRegularFile(dir / "image.dmg"));
  EXPECT_TRUE(BackupSources::isRegularFile(dir / "imagelink"));
  EXPECT_FALSE(BackupSources::isRegularFile(dir / "folder"));
  EXPECT_FALSE(BackupSources::isRegularFile(dir / "dangling"));
  // The text before the U+0000 names an existing file, so a check that stopped there would wrongly
  // say true.
  EXPECT_FALSE(BackupSources::isRegularFile(dir / "image.dmg" + std::string(1, '\0') + "x"));
}

// Besides replacement, the rows cover the fallback to "source" for names with nothing left after
// trimming, trimming that keeps a leading "-", and an index of three digits. "../a/b" shows that
// dots and slashes both become "_", so the result is one folder name and no path.
TEST(BackupSourcesSlug, KeepsLettersNumbersSpacesDashesAndUnderscores) {
  struct Case {
    int index;
    std::string name;
    std::string slug;
  } cases[] = {
      {0, "My Photos!", "00 My Photos_"},
      {3, "", "03 source"},
      {1, "   ", "01 source"},
      {12, "\xC3\xA9t\xC3\xA9", "12 \xC3\xA9t\xC3\xA9"},
      {2, "Work.docs", "02 Work_docs"},
      {4, "../a/b", "04 ___a_b"},
      {5, " -x_ ", "05 -x_"},
      {6, "e\xCC\x81", "06 e\xCC\x81"},                 // one character of two scalars stays whole
      {7, "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "07 _"},  // one emoji with its modifier is one "_"
      {8, "\xD9\xA3 \xE4\xB8\xAD", "08 \xD9\xA3 \xE4\xB8\xAD"},
      {100, "x", "100 x"},
  };
  for (const auto& c : cases) EXPECT_EQ(BackupSources::slug(c.index, c.name), c.slug) << c.name;
}

// "enabled" goes by truthiness: false and 0 switch a source off, a missing member leaves it on,
// and the text "no" counts as on because it is not empty. B and D remain, in their stored order.
TEST(BackupSourcesEnabled, ValidatesAndKeepsEnabledInOrder) {
  const JSON configuration = parsed(R"({"sources": [
      {"name": "A", "type": "folder", "path": "/a", "enabled": false},
      {"name": "B", "type": "folder", "path": "/b"},
      {"name": "C", "type": "folder", "path": "/c", "enabled": 0},
      {"name": "D", "type": "folder", "path": "/d", "enabled": "no"}]})");
  const std::vector<SourceEntry> enabled = BackupSources::enabledSources(configuration);
  ASSERT_EQ(enabled.size(), 2u);
  EXPECT_EQ(enabled[0].nameText(), "B");
  EXPECT_EQ(enabled[1].nameText(), "D");

  EXPECT_EQ(
      refusal([] {
        BackupSources::enabledSources(parsed(
            R"({"sources": [{"name": "A", "type": "folder", "path": "/a", "enabled": false}]})"));
      }),
      "No source is enabled; there is nothing to back up");
  // A configuration without sources is refused with the same text as one whose sources are all
  // switched off.
  EXPECT_EQ(refusal([] { BackupSources::enabledSources(parsed("{}")); }),
            "No source is enabled; there is nothing to back up");
  // The broken rule is reported rather than a list of nothing to back up, because the rules are
  // checked before the filter.
  EXPECT_EQ(refusal([] {
              BackupSources::enabledSources(parsed(R"({"sources": [{"name": "A", "type": "x"}]})"));
            }),
            "A: unknown source type");
}

// A folder source at or above the state folder is refused, whichever path or link leads to either
// of them. A folder beside the state folder, one below it and one that does not exist pass, and so
// do Git and image entries, which this check does not judge.
TEST(BackupSourcesStateFolder, RefusesAFolderThatHoldsTheStateFolder) {
  TempDir dir;
  makeDirs(dir / "home/Library/Application Support/Halvorn Backup");
  makeDirs(dir / "home/Documents");
  // Gives the same folder a second path, so a comparison of path texts would miss it.
  ASSERT_EQ(symlink((dir / "home").c_str(), (dir / "alias").c_str()), 0);
  const std::string state = dir / "home/Library/Application Support/Halvorn Backup";
  const std::string refused = "Home: contains Halvorn Backup's own state folder";
  struct Case {
    JSON entry;
    std::string state;
    std::optional<std::string> problem;
  } cases[] = {
      {source("Home", "folder", dir / "home"), state, refused},
      {source("Home", "folder", dir.path()), state, refused},
      {source("Home", "folder", "/"), state, refused},
      {source("Home", "folder", state), state, refused},
      // an alias of the source or of the state folder does not slip through
      {source("Home", "folder", dir / "alias"), state, refused},
      {source("Home", "folder", dir / "home"),
       dir / "alias/Library/Application Support/Halvorn Backup", refused},
      {source("Home", "folder", dir / "home/Library/../Library"), state, refused},
      // a state folder not made yet is judged by the folders above it
      {source("Home", "folder", dir / "home"), dir / "home/new/state", refused},
      {source("Home", "folder", dir / "home/Documents"), state, std::nullopt},
      {source("Home", "folder", state + "/inside"), state, std::nullopt},
      {source("Home", "folder", dir / "missing"), state, std::nullopt},
      {source("Home", "git", dir / "home"), state, std::nullopt},
      {source("Home", "image", dir / "home"), state, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BackupSources::stateFolderProblem(entry(c.entry), c.state), c.problem)
        << c.entry.line();
}

// The rows separate the two refusals: being on a listed drive and being inside a library. The
// library on the drive must give the drive's message, the one under "home" the library's, and a
// folder that merely bears the library's name none.
TEST(BackupSourcesOnDrive, RefusesASourceAtOrBelowADriveOrInALibrary) {
  TempDir dir;
  makeDirs(dir / "drive/Halvorn Backup/Points");
  writeFile(dir / "drive/disk.img", "x");
  makeDirs(dir / "home/Halvorn Backup/Points");  // a library not on a listed drive
  makeDirs(dir / "home/Docs/Halvorn Backup");    // only the name of one
  makeDirs(dir / "internal/data");
  // The path text of a source behind this link shows nothing of the drive; only resolving it does.
  ASSERT_EQ(symlink((dir / "drive").c_str(), (dir / "home/toDrive").c_str()), 0);
  const auto volume = [](const std::string& mount, std::optional<bool> internal,
                         std::optional<std::string> name) {
    VolumeInfo info;
    info.mount = mount;
    info.internalDisk = internal;
    info.name = std::move(name);
    return info;
  };
  // Only the last of the four can refuse a source: "/" is the system volume, "internal" is
  // reported internal, and "missing" has no folder to compare. The last says nothing about being
  // internal and has no name, so it counts as external and the message shows its mount.
  const std::vector<VolumeInfo> drives = {
      volume("/", false, "System"), volume(dir / "internal", true, "Data"),
      volume(dir / "missing", false, "Gone"), volume(dir / "drive", std::nullopt, std::nullopt)};
  const std::string onDrive = "S: is on the drive \"" + dir / "drive" +
                              "\"; only this computer's own disk can be backed up";
  struct Case {
    JSON entry;
    std::optional<std::string> problem;
  } cases[] = {
      {source("S", "folder", dir / "drive"), onDrive},
      {source("S", "folder", dir / "drive/Halvorn Backup/Points"), onDrive},
      {source("S", "image", dir / "drive/disk.img"), onDrive},
      {source("S", "folder", dir / "home/toDrive/Halvorn Backup"), onDrive},
      {source("S", "git", dir / "home/Halvorn Backup/Points"),
       "S: is inside the backup library " + dir / "home/Halvorn Backup"},
      {source("S", "folder", dir / "home/Docs"), std::nullopt},
      {source("S", "folder", dir / "home/Docs/Halvorn Backup"), std::nullopt},
      {source("S", "folder", dir / "internal/data"), std::nullopt},
      {source("S", "folder", dir / "drive/none"), std::nullopt},
  };
  // "drive/none" lies below the drive but does not exist, so no problem is expected here;
  // checkPath is the one to report it.
  for (const auto& c : cases)
    EXPECT_EQ(BackupSources::onDriveProblem(entry(c.entry), drives), c.problem) << c.entry.line();
}

// A state folder with a preset beside it, for the change actions.
class SourceActions : public ::testing::Test {
 protected:
  // Writes neither the preset nor settings.json; a test that needs one writes it itself, and the
  // others start without any source.
  void SetUp() override {
    makeDirs(state);
    makeDirs(dir / "Photos");
    makeDirs(dir / "Docs");
    makeDirs(dir / "git/a.git");
    makeDirs(dir / "git/b.git");
    writeFile(dir / "vault.dmg", "x");
  }
  // Reads the file anew on each call, so a test sees what is on disk at that moment.
  std::string settings() const { return readFile(state + "/settings.json"); }
  JSON stored() const { return JSON::parse(settings()); }

  // Must stay above state and preset: members are initialized in the order of declaration, and
  // both paths are built from it.
  TempDir dir;
  std::string state = dir / "state";
  std::string preset = dir / "config.json";
};

// A save from legacy keys writes one "sources" list without the empty "documents", turns "drive"
// into a list under "drives" and carries the unrelated "libraryExtras" over.
TEST_F(SourceActions, FirstSaveMigratesLegacyKeysAndCarriesOthers) {
  writeFile(preset, R"({"vault": ")" + dir / "vault.dmg" +
                        R"(", "documents": "", "github": "/g", "drive": {"uuid": "U"},
                           "libraryExtras": ["x"]})");
  BackupSources::save(preset, state, BackupSources::sourcesOf(Settings::load(preset, state)));
  EXPECT_EQ(stored(), parsed(R"({"sources": [
      {"name": "Vault", "type": "image", "path": ")" +
                             dir / "vault.dmg" + R"(", "enabled": true},
      {"name": "Git", "type": "git", "path": "/g", "enabled": true}],
      "drives": [{"uuid": "U"}], "libraryExtras": ["x"]})"));
  EXPECT_EQ(fileMode(state + "/settings.json"), 0600);

  // a "drives" key holding null counts as present: the legacy drive stays
  writeFile(state + "/settings.json", R"({"drives": null, "drive": {"uuid": "U"}})");
  // An empty list is accepted here: save only applies the rules for single entries and names,
  // while remove and enable insist on an enabled source.
  BackupSources::save(preset, state, {});
  EXPECT_EQ(stored(), parsed(R"({"drives": null, "drive": {"uuid": "U"}, "sources": []})"));
}

// Runs the four actions on one settings file, so each step builds on the ones before it and the
// counts depend on their order.
TEST_F(SourceActions, AddListEnableRemove) {
  TempDir home;
  // The working folder is dir, which is why the relative "Photos/" below is stored as the full
  // path of dir's Photos, without the last slash.
  Surroundings surroundings(home.path(), dir.path());
  // The name is trimmed before it is stored and before it is returned.
  EXPECT_EQ(BackupSources::add(preset, state, "  Photos \n", "folder", "Photos/", std::nullopt),
            parsed(R"({"added": "Photos", "sources": 1})"));
  EXPECT_EQ(BackupSources::add(preset, state, "Code", "git", dir / "git", Texts{"b.git"}),
            parsed(R"({"added": "Code", "sources": 2})"));
  EXPECT_EQ(BackupSources::add(preset, state, "Mirrors", "git", dir / "git", Texts{}),
            parsed(R"({"added": "Mirrors", "sources": 3})"));
  EXPECT_EQ(stored().get("sources")->arrayValue()->at(0),
            parsed(R"({"name": "Photos", "type": "folder", "path": ")" + dir / "Photos" +
                   R"(", "enabled": true})"));
  // The third source was added with an empty mirror list, which must not be stored: its mirrors
  // are searched for each time.
  EXPECT_FALSE(stored().get("sources")->arrayValue()->at(2).get("repos"));

  // The lookup ignores case, and the answer has the stored spelling. Switching Photos off is
  // allowed because two other sources are still enabled.
  EXPECT_EQ(BackupSources::enable(preset, state, "PHOTOS", false),
            parsed(R"({"name": "Photos", "enabled": false})"));
  // The same missing mirror affects two sources differently. "Code" lists b.git by name, so it has
  // a problem and no "repoCount"; "Mirrors" searches the folder, finds only a.git and reports 1.
  removeTree(dir / "git/b.git");
  EXPECT_EQ(BackupSources::list(preset, state), parsed(R"({"sources": [
      {"name": "Photos", "type": "folder", "path": ")" +
                                                       dir / "Photos" +
                                                       R"(", "enabled": false, "problems": []},
      {"name": "Code", "type": "git", "path": ")" + dir / "git" +
                                                       R"(", "enabled": true,
       "repos": ["b.git"], "problems": ["missing b.git"]},
      {"name": "Mirrors", "type": "git", "path": ")" + dir / "git" +
                                                       R"(", "enabled": true,
       "problems": [], "repoCount": 1}]})"));

  // The answer repeats the name as the caller wrote it, "code", although the stored one is "Code".
  EXPECT_EQ(
      BackupSources::remove(preset, state, "code"),
      parsed(
          R"({"removed": "code", "note": "Earlier recovery points still contain it; nothing was deleted"})"));
  EXPECT_EQ(stored().get("sources")->arrayValue()->size(), 2u);
}

TEST_F(SourceActions, ListShowsADamagedListAsItIs) {
  writeFile(preset,
            R"({"sources": [{"name": "A", "type": "zip", "path": "rel", "enabled": 0}, 7]})");
  // Nothing is refused: the unknown type and the relative path are shown as stored, with only the
  // path's problem added. The 7 becomes an empty entry with the default "enabled", and its row
  // holds nothing else but an empty problem list.
  EXPECT_EQ(BackupSources::list(preset, state), parsed(R"({"sources": [
      {"name": "A", "type": "zip", "path": "rel", "enabled": 0, "problems": ["not found"]},
      {"enabled": true, "problems": []}]})"));
}

// The stored list breaks the rule against equal names. remove can still mend it, because both
// entries are gone before save checks the rest. "Keep" has no "enabled" member, counts as enabled
// and so allows the removal.
TEST_F(SourceActions, RemoveTakesEveryEntryOfTheName) {
  writeFile(state + "/settings.json", R"({"sources": [
      {"name": "Photos", "type": "folder", "path": "/p", "enabled": false},
      {"name": "Keep", "type": "folder", "path": "/k"},
      {"name": "photos", "type": "folder", "path": "/q"}]})");
  BackupSources::remove(std::nullopt, state, "PhOtOs");
  EXPECT_EQ(*stored().get("sources"),
            parsed(R"([{"name": "Keep", "type": "folder", "path": "/k"}])"));
}

TEST_F(SourceActions, RefusedChangesLeaveSettingsByteIdentical) {
  // The uneven spaces, the legacy "vault" and the old "drive" are there on purpose: a save would
  // rewrite all three, so even one that left the sources alone would show in the comparison.
  // Photos is the only enabled source, which the rows about the last enabled source depend on.
  const std::string original =
      "{\"sources\":[{\"name\":\"Photos\",\"type\":\"folder\",\"path\":\"" + dir / "Photos" +
      "\"},{\"name\":\"Docs\",\"type\":\"folder\",\"path\":\"" + dir / "Docs" +
      "\",\"enabled\":false}],\"vault\":\"/legacy\",  \"drive\": {\"uuid\":\"U\"}}";
  writeFile(state + "/settings.json", original);
  // The home folder and the working folder hold the state folder.
  Surroundings surroundings(dir.path(), dir.path());
  struct Case {
    std::function<JSON()> change;
    std::string message;
  } cases[] = {
      {[&] { return BackupSources::add(preset, state, "photos", "folder", dir / "Docs", {}); },
       "Two sources are named photos"},
      {[&] { return BackupSources::add(preset, state, " .x", "folder", dir / "Docs", {}); },
       "Each source needs a short name without \"/\""},
      {[&] { return BackupSources::add(preset, state, std::nullopt, "folder", dir / "Docs", {}); },
       "Each source needs a short name without \"/\""},
      {[&] { return BackupSources::add(preset, state, "New", std::nullopt, dir / "Docs", {}); },
       "New: unknown source type"},
      {[&] { return BackupSources::add(preset, state, "New", "folder", "Missing", {}); },
       "New: not found"},
      {[&] {
         return BackupSources::add(preset, state, "New", "folder", dir / "Docs", Texts{"a.git"});
       },
       "New: a repository list is only for Git sources"},
      {[&] { return BackupSources::add(preset, state, "New", "folder", "~", {}); },
       "New: contains Halvorn Backup's own state folder"},
      {[&] { return BackupSources::add(preset, state, "New", "folder", ".", {}); },
       "New: contains Halvorn Backup's own state folder"},
      {[&] { return BackupSources::remove(preset, state, "Nobody"); }, "No source is named Nobody"},
      {[&] { return BackupSources::remove(preset, state, std::nullopt); },
       "No source is named None"},
      {[&] { return BackupSources::remove(preset, state, "PHOTOS"); },
       "At least one enabled source is required"},
      {[&] { return BackupSources::enable(preset, state, "Nobody", true); },
       "No source is named Nobody"},
      {[&] { return BackupSources::enable(preset, state, std::nullopt, true); },
       "No source is named None"},
      {[&] { return BackupSources::enable(preset, state, "photos", false); },
       "At least one enabled source is required"},
  };
  // The file is compared after each row, so the rows stay independent of each other and a write is
  // traced to the change that caused it.
  for (const auto& c : cases) {
    EXPECT_EQ(refusal([&] { c.change(); }), c.message);
    EXPECT_EQ(settings(), original) << c.message;
  }
}

// The new source is fine by itself; the refusal comes from the stored name "A/B", because add
// validates the whole list and not just its own entry.
TEST_F(SourceActions, BrokenStoredListBlocksEveryAddition) {
  const std::string original = R"({"sources": [{"name": "A/B", "type": "folder", "path": "/a"}]})";
  writeFile(state + "/settings.json", original);
  EXPECT_EQ(refusal([&] { BackupSources::add(preset, state, "New", "folder", dir / "Docs", {}); }),
            "Each source needs a short name without \"/\"");
  EXPECT_EQ(settings(), original);
}

}  // namespace
