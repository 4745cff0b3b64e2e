/*
 * Exercises the archive helpers in three ways. The listing tests feed hand-written lines to the
 * parser and the checks. The fixture tests run the real tar on small folders in a temporary
 * directory and read the result back through the listing command, the line splitter and the
 * parser. The tree tests put links and a pipe on disk and let the walk find them. Refusals are
 * compared by their message text, with "passes" standing for no exception.
 */
#include "backup/git_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/errors.h"
#include "test_support.h"

namespace {

// What checkListingLine and checkUnpackedTree say about a line or a tree.
std::string refusal(std::string_view line) {
  // An exception that is not a RuntimeFailure is not caught here, so it fails the calling test
  // instead of counting as a refusal.
  try {
    GitArchive::checkListingLine(line);
  } catch (const RuntimeFailure& e) {
    return e.message;
  }
  return "passes";
}

std::string treeRefusal(const std::string& root) {
  try {
    GitArchive::checkUnpackedTree(root);
  } catch (const RuntimeFailure& e) {
    return e.message;
  }
  return "passes";
}

const std::string unsafe = "Unsafe archive member";
const std::string linked = "Git archive must be self-contained without links";

// Runs tar with free arguments, for archives that archiveCommand would not make; the caller must
// check the status.
ProcessResult tar(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {GitArchive::tarTool};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv);
}

ProcessResult run(const std::vector<std::string>& argv) {
  return runProcess(argv);
}

// The listing lines of archive, as restoreGit reads them.
std::vector<std::string> listing(const std::string& archive) {
  const ProcessResult result = run(GitArchive::listingCommand(archive));
  EXPECT_EQ(result.status, 0) << result.err;
  // The error stream is appended to the output, so a warning of tar becomes a line of its own and
  // is refused as a non-member line.
  return GitArchive::listingLines(result.out + result.err);
}

TEST(GitArchiveListing, ReadsTypeAndExactNameFromEveryLineForm) {
  struct Case {
    std::string line;
    std::optional<GitArchive::Member> member;
  };
  // The name ends at the first unescaped quote: an arrow inside the quotes belongs to the name,
  // while the link target after them is dropped. Octal escapes stand for single bytes, so \303 is
  // 3*64+3 = 195 (C3) and \251 is 2*64+5*8+1 = 169 (A9), together one UTF-8 letter.
  const std::vector<Case> cases = {
      {R"(drwx------ 0/0               0 1970-01-01 00:00 "a.git/")", {{'d', "a.git/"}}},
      {R"(-rw------- 0/0              23 1970-01-01 00:00 "a.git/HEAD")", {{'-', "a.git/HEAD"}}},
      {R"(-rw------- 0/0 1 1970-01-01 00:00 "a\nb\t\"q\" \\ \?")", {{'-', "a\nb\t\"q\" \\ ?"}}},
      {R"(-rw------- 0/0 1 1970-01-01 00:00 "\303\251.git/x")", {{'-', "\xC3\xA9.git/x"}}},
      {R"(-rw------- 0/0 1 1970-01-01 00:00 "sp ace -> x")", {{'-', "sp ace -> x"}}},
      {R"(lrwxrwxrwx 0/0 0 1970-01-01 00:00 "x" -> "/etc")", {{'l', "x"}}},
      {R"(hrw------- 0/0 0 1970-01-01 00:00 "b" link to "a")", {{'h', "b"}}},
      {"tar: Removing leading `/' from member names", std::nullopt},
      {R"(-rw------- 0/0 1 1970-01-01 00:00 "unterminated)", std::nullopt},
      {R"(-rw------- 0/0 1 1970-01-01 00:00 "bad \x escape")", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(GitArchive::parseListingLine(c.line), c.member) << c.line;
}

TEST(GitArchiveListing, RefusesMembersThatLeaveTheTargetOrAreNotFilesAndFolders) {
  const std::string head = "-rw------- 0/0 1 1970-01-01 00:00 ";
  // Only a whole ".." part counts, so "..a.git/x..y" passes while "a.git/.." does not. The link
  // named "../x" expects the unsafe message, which fixes the order of the checks: the name is
  // judged before the link type.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {head + R"("a.git/objects/pack/x.pack")", "passes"},
      {R"(drwx------ 0/0 0 1970-01-01 00:00 "a.git/")", "passes"},
      {head + R"("..a.git/x..y")", "passes"},
      {head + R"("./a.git//HEAD")", "passes"},
      {head + R"("../evil")", unsafe},
      {head + R"("a.git/../../evil")", unsafe},
      {head + R"("a.git/..")", unsafe},
      {head + R"("/abs/file")", unsafe},
      {head + R"("//abs")", unsafe},
      {R"(lrwxrwxrwx 0/0 0 1970-01-01 00:00 "a.git/x" -> "y")", linked},
      {R"(hrw------- 0/0 0 1970-01-01 00:00 "a.git/y" link to "a.git/x")", linked},
      {R"(lrwxrwxrwx 0/0 0 1970-01-01 00:00 "../x" -> "y")", unsafe},
      {R"(prw------- 0/0 0 1970-01-01 00:00 "a.git/fifo")", unsafe},
      {R"(crw------- 0/0 1,3 1970-01-01 00:00 "a.git/null")", unsafe},
      {R"(brw------- 0/0 8,0 1970-01-01 00:00 "a.git/disk")", unsafe},
      {"tar: Removing leading `../' from member names", unsafe},
  };
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(refusal(line), expected) << line;
  }
}

TEST(GitArchiveListing, LinesDropEmptyOnes) {
  EXPECT_EQ(GitArchive::listingLines("a\n\nb\n\n"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(GitArchive::listingLines(""), std::vector<std::string>{});
}

TEST(GitArchiveListing, ChildNamesAreSingleFoldersOfTheTarget) {
  // Only the exact names "." and ".." are refused, so leading dots, a leading dash and spaces are
  // all allowed.
  for (const char* name : {"a.git", "-x.git", "..a.git", "a b.git"}) {
    EXPECT_TRUE(GitArchive::isChildName(name)) << name;
  }
  for (const char* name : {"", ".", "..", "a/b.git", "/a.git", "../a.git"}) {
    EXPECT_FALSE(GitArchive::isChildName(name)) << name;
  }
}

// The real tar: what the archive command writes, the listing shows as
// plain files and folders under their exact names.
class GitArchiveTar : public ::testing::Test {
 protected:
  // The names are awkward on purpose: a leading dash, a line feed, quotes and non-ASCII bytes must
  // all survive the way through tar and the parser.
  GitArchiveTar() {
    makeDirs(mirrors + "/b.git/objects", 0700);
    makeDirs(mirrors + "/-x.git", 0700);
    makeDirs(mirrors + "/\xC3\xA9 \"q\".git", 0700);
    writeFile(mirrors + "/b.git/HEAD", "ref: refs/heads/main\n");
    writeFile(mirrors + "/-x.git/a\nb", "odd name\n");
    writeFile(mirrors + "/\xC3\xA9 \"q\".git/config", "[core]\n");
  }
  // Packs the three fixture folders with env passed to the process. A failing tar is recorded but
  // does not stop the test, so the path comes back in either case.
  std::string create(const std::string& name,
                     const std::map<std::string, std::optional<std::string>>& env = {}) {
    const std::string archive = dir / name;
    const ProcessResult result = runProcess(
        GitArchive::archiveCommand(archive, mirrors, {"b.git", "-x.git", "\xC3\xA9 \"q\".git"}),
        env);
    EXPECT_EQ(result.status, 0) << result.err;
    return archive;
  }
  // Must stay declared before mirrors: members are initialised in declaration order, and mirrors
  // is built from dir.
  TempDir dir;
  std::string mirrors = dir / "Mirrors";
};

TEST_F(GitArchiveTar, ListsMembersInTheGivenOrderUnderTheirExactNames) {
  std::vector<std::string> names;
  for (const std::string& line : listing(create("one.tar.gz"))) {
    EXPECT_EQ(refusal(line), "passes") << line;
    names.push_back(GitArchive::parseListingLine(line)->name);
  }
  // The folders keep the order they were given in, although "-" sorts before "b"; inside b.git the
  // names are sorted, so HEAD comes before objects. Folder members end in a slash.
  EXPECT_EQ(names, (std::vector<std::string>{"b.git/", "b.git/HEAD", "b.git/objects/", "-x.git/",
                                             "-x.git/a\nb", "\xC3\xA9 \"q\".git/",
                                             "\xC3\xA9 \"q\".git/config"}));
}

TEST_F(GitArchiveTar, SameMirrorsGiveTheSameBytesWhateverTheirTimesOwnersAndLocale) {
  // A name too long for the old header goes into a POSIX header of its own.
  std::string longName;
  // 60 letters of two bytes make 120 bytes, more than the 100 bytes of the old header's name
  // field.
  for (int i = 0; i < 60; ++i) longName += "\xC3\xA9";
  writeFile(mirrors + "/b.git/" + longName, "x");
  const std::string first = readFile(create("one.tar.gz", {{"LC_ALL", "C"}}));
  EXPECT_EQ(readFile(create("utf8.tar.gz", {{"LC_ALL", "C.UTF-8"}})), first);
  // Giving a file to another owner needs root; for other users only the changed time is tested
  // below.
  if (runningAsRoot()) {
    ASSERT_EQ(::chown((mirrors + "/b.git/HEAD").c_str(), 65534, 65534), 0);
  }
  const std::string touch = mirrors + "/b.git/HEAD";
  ASSERT_EQ(run({"/usr/bin/touch", "-d", "2001-02-03 04:05:06", touch}).status, 0);
  EXPECT_EQ(readFile(create("two.tar.gz")), first);
}

TEST_F(GitArchiveTar, NameLikeAnOptionIsArchivedAsAFolderNotRead) {
  // Without the "--" a name like this runs its command at tar's checkpoints.
  const std::string option = "--checkpoint-action=exec=touch PWNED.git";
  makeDirs(mirrors + "/" + option, 0700);
  // 400001 bytes fill about 39 of GNU tar's default 10240-byte records, enough to reach a
  // checkpoint at every tenth record. With a tiny archive the test could pass without proving
  // anything.
  writeFile(mirrors + "/b.git/big", std::string(400000, 'x') + "\n");
  const std::string archive = dir / "opt.tar.gz";
  std::vector<std::string> args = GitArchive::archiveCommand(archive, mirrors, {option, "b.git"});
  const ProcessResult result = runProcess(args, {}, dir.path());
  EXPECT_EQ(result.status, 0) << result.err;
  // The command would name a relative path, so both the temporary folder and the mirrors folder
  // are searched for its file.
  EXPECT_FALSE(exists(dir / "PWNED.git"));
  EXPECT_FALSE(exists(mirrors + "/PWNED.git"));
  EXPECT_EQ(GitArchive::parseListingLine(listing(archive).front())->name, option + "/");
}

TEST_F(GitArchiveTar, ListingShowsUnsafeMembersAsTheyAreStored) {
  // GNU tar writes "../" and absolute names as given with --absolute-names.
  makeDirs(dir / "inner", 0700);
  writeFile(dir / "outside", "x");
  const std::string parent = dir / "parent.tar.gz";
  // Stores a single member whose name climbs out of the folder; without --absolute-names tar would
  // strip the "../" and there would be nothing to refuse.
  ASSERT_EQ(tar({"--absolute-names", "-czf", parent, "-C", dir / "inner", "../outside"}).status, 0);
  const std::string absolute = dir / "absolute.tar.gz";
  ASSERT_EQ(tar({"--absolute-names", "-czf", absolute, dir / "outside"}).status, 0);
  ASSERT_EQ(::symlink("/etc", (mirrors + "/b.git/link").c_str()), 0);
  // Both links must exist before create runs. HEAD sorts before HEAD2, so HEAD is stored as a file
  // and HEAD2 as a hard link to it.
  ASSERT_EQ(::link((mirrors + "/b.git/HEAD").c_str(), (mirrors + "/b.git/HEAD2").c_str()), 0);
  const std::string links = create("links.tar.gz");

  for (const std::string& archive : {parent, absolute}) {
    const auto lines = listing(archive);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(refusal(lines[0]), unsafe) << lines[0];
  }
  int refused = 0;
  for (const std::string& line : listing(links)) {
    if (refusal(line) == linked) ++refused;
  }
  EXPECT_EQ(refused, 2);  // the symbolic link and the second name of the hard-linked file
}

TEST(GitArchiveTree, OnlyFoldersAndSingleLinkFilesPass) {
  TempDir dir;
  const std::string root = dir / "Restore";
  makeDirs(root + "/a.git/objects/.hidden", 0700);
  writeFile(root + "/a.git/HEAD", "x");
  writeFile(root + "/a.git/objects/.hidden/f", "x");
  EXPECT_EQ(treeRefusal(root), "passes");

  // The bad entries go into the deepest, hidden folder, so the walk must descend all the way and
  // not skip dot names. Each link is removed before the next case, leaving one cause for each
  // refusal.
  const std::string deep = root + "/a.git/objects/.hidden";
  ASSERT_EQ(::symlink("f", (deep + "/link").c_str()), 0);
  EXPECT_EQ(treeRefusal(root), linked);
  ::unlink((deep + "/link").c_str());

  // The second name lies outside root, so only the link count of 2 on f can give it away.
  ASSERT_EQ(::link((deep + "/f").c_str(), (dir / "other").c_str()), 0);
  EXPECT_EQ(treeRefusal(root), linked);
  ::unlink((dir / "other").c_str());

  ASSERT_EQ(::mkfifo((deep + "/fifo").c_str(), 0600), 0);
  EXPECT_EQ(treeRefusal(root), unsafe);
}

TEST(GitArchiveTree, AMissingOrLinkedRootIsAListingFailure) {
  TempDir dir;
  try {
    GitArchive::checkUnpackedTree(dir / "missing");
    ADD_FAILURE() << "no failure";
  } catch (const OSError& e) {
    EXPECT_EQ(e.number(), ENOENT);
  }
  makeDirs(dir / "real", 0700);
  // The link leads to an existing folder, so a walk that followed its root would find nothing
  // wrong and throw nothing.
  ASSERT_EQ(::symlink("real", (dir / "alias").c_str()), 0);
  EXPECT_THROW(GitArchive::checkUnpackedTree(dir / "alias"), OSError);
}

}  // namespace
