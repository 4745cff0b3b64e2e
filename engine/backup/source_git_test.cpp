/*
 * Runs GitCopy against real Git repositories and checks the description it returns, the stages it
 * records and the files it leaves. Each repository exists twice: as an origin that tests go on
 * committing to, and as a mirror in the source folder that the copy starts from. A returned
 * description, rewritten by published(), serves as the previous item of the next copy, which is
 * how carrying forward is tested. The second fixture packs mirrors itself, so that restore() can
 * be given altered archives. Events pile up during a test, so a count taken before a call
 * separates its stages from earlier ones.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "backup/git_archive.h"
#include "backup/git_copy.h"
#include "backup/run_test_fixture.h"
#include "foundation/files.h"
#include "git_fixtures.h"

namespace {

using GitFixtures::Origin;

class GitSourceTest : public RunTest {
 protected:
  GitSourceTest() {
    GitFixtures::isolateThisProcess();
    makeDirs(sources, 0700);
  }

  // An origin with one commit and its mirror in the source folder.
  Origin& addMirror(const std::string& repo) {
    auto origin = std::make_unique<Origin>(dir / ("origins/" + repo));
    origin->commit("README", repo + "\n");
    // The mirror is taken after the README commit, so it already has main; whatever a test commits
    // later through the returned reference is on the origin alone until something fetches it.
    GitFixtures::mirror(origin->path(), sources + "/" + repo);
    // The map owns the origin. The returned reference survives adding other names, but not
    // origins.clear() or adding the same name again.
    return *(origins[repo] = std::move(origin));
  }

  JSON entry(const std::string& slug, std::vector<std::string> repos = {}) {
    // The qualifier is needed: within this initializer a plain "source" would name the variable
    // being declared, not the fixture's function.
    JSON source = RunTest::source("Code", "git", sources, slug);
    // Without names, "repos" is left out altogether and the copy takes the mirrors it finds in the
    // folder.
    if (!repos.empty()) {
      JSON list = JSON::array();
      for (const auto& repo : repos) list.push(repo);
      source.set("repos", list);
    }
    return source;
  }

  // The staged item as a published point holds it: its archive on the drive
  // under "Points/<point>/<slug>", "path" in place of "local".
  JSON published(const JSON& staged, const std::string& point) {
    // The slug in the path is fixed, whatever slug the item was staged under: one staged as "02
    // Code" and published as "P2" lies at "Points/P2/00 Code/Code.tar.gz". The point names keep
    // the archives apart.
    const std::string relative = "Points/" + point + "/00 Code/Code.tar.gz";
    makeDirs(run.base + "/Points/" + point + "/00 Code", 0700);
    writeFile(run.base + "/" + relative, readFile(*staged.getString("local")));
    JSON item = staged;
    // Only the location changes; "sha256" and "refs" stay as staged, so a later copy can compare
    // both against the drive and the origin.
    item.erase("local");
    item.set("path", relative);
    return item;
  }

  // Passing the events().size() noted before a call as from leaves just the stages of that call.
  std::vector<std::string> stages(std::size_t from = 0) const {
    std::vector<std::string> out;
    const auto all = events();
    for (std::size_t i = from; i < all.size(); ++i) out.push_back(all[i].first);
    return out;
  }

  static bool holds(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
  }

  // The entry of a repository whose only reference is main, with HEAD on the same commit. It fits
  // no repository that has a second branch, so the test with "topic" compares parts of the entry
  // instead.
  static JSON record(const std::string& commit) {
    return JSON::object({{"refs", JSON::array({"refs/heads/main " + commit})}, {"head", commit}});
  }

  // Initialized after the base class, which supplies dir, and before the constructor body, which
  // creates this folder.
  std::string sources = dir / "Git";
  std::map<std::string, std::unique_ptr<Origin>> origins;
};

TEST_F(GitSourceTest, StagesOneVerifiedArchiveOfEveryMirrorAsItsOriginHasItNow) {
  const std::string b = addMirror("b.git").commit("b", "b\n");
  Origin& a = addMirror("a.git");
  // Kept with the newline Git prints, as the later comparison uses the same command's raw output.
  const std::string mirrored = GitFixtures::run({"-C", sources + "/a.git", "rev-parse", "main"});
  const std::string newer = a.commit("later", "only on the origin\n");

  // Naming b.git first is deliberate: it is the reverse of code-point order, so the checks below
  // can tell the configured order (staging, archive members) from the sorted one (verification).
  const WorkerResult result = GitCopy(run).copy(entry("00 Code", {"b.git", "a.git"}), nullptr);

  const std::string archive = *run.stage + "/00 Code/Code.tar.gz";
  EXPECT_TRUE(result.changed);
  EXPECT_EQ(result.desc,
            JSON::object({{"kind", "file"},
                          {"sha256", Files::sha(archive, {})},
                          {"refs", JSON::object({{"b.git", record(b)}, {"a.git", record(newer)}})},
                          {"local", archive}}));
  // The clone fetches from the origin; the source mirror is only read.
  EXPECT_EQ(GitFixtures::run(
                {"-C", *run.stage + "/00 Code/Mirrors/a.git", "remote", "get-url", "origin"}),
            a.path() + "\n");
  EXPECT_EQ(GitFixtures::run({"-C", sources + "/a.git", "rev-parse", "main"}), mirrored);

  const std::vector<std::string> expected = {"Reading b.git origin",
                                             "Staging b.git",
                                             "Configuring b.git",
                                             "Updating b.git",
                                             "Reading repository references",
                                             "Reading repository HEAD",
                                             "Reading a.git origin",
                                             "Staging a.git",
                                             "Configuring a.git",
                                             "Updating a.git",
                                             "Reading repository references",
                                             "Reading repository HEAD",
                                             "Compressing Code on internal storage",
                                             "Restoring Code",
                                             "Checking Code archive",
                                             "Extracting Code recovery test",
                                             "Verifying restored a.git",
                                             "Reading repository references",
                                             "Reading repository HEAD",
                                             "Verifying restored b.git",
                                             "Reading repository references",
                                             "Reading repository HEAD"};
  EXPECT_EQ(stages(), expected);
  // Index 13 is "Restoring Code": six stages for each of the two mirrors take 0 to 11, and
  // compressing is 12.
  EXPECT_EQ(events()[13].second, "Testing the archive on encrypted internal storage");

  // Archived in the worker's order, unpacked and checked in code-point order.
  const ProcessResult listing = runProcess({"/usr/bin/tar", "-tzf", archive});
  // The text up to the first newline is the archive's first member.
  EXPECT_EQ(listing.out.substr(0, listing.out.find('\n')), "b.git/");
  EXPECT_TRUE(exists(*run.stage + "/00 Code/Restore/a.git/HEAD"));
}

TEST_F(GitSourceTest, UnchangedMirrorsAreCarriedForwardOnlyWhileTheDriveArchiveVerifies) {
  Origin& origin = addMirror("a.git");
  origin.commit("topic", "topic\n");
  // The branch points at main's newest commit, so deleting it later changes the list of references
  // but neither main nor HEAD.
  GitFixtures::run({"-C", origin.path(), "branch", "topic", "main"});
  const JSON item = published(GitCopy(run).copy(entry("00 Code"), nullptr).desc, "P1");

  std::size_t seen = events().size();
  // Each copy gets a new slug and so a staging folder of its own. The unchanged result is still
  // the old item, with its "path" into P1, and no archive appears under the new slug.
  WorkerResult again = GitCopy(run).copy(entry("01 Code"), &item);
  EXPECT_FALSE(again.changed);
  EXPECT_EQ(again.desc, item);
  EXPECT_TRUE(holds(stages(seen), "Updating a.git"));  // the fetch runs every time
  EXPECT_FALSE(holds(stages(seen), "Compressing Code on internal storage"));
  EXPECT_FALSE(exists(*run.stage + "/01 Code/Code.tar.gz"));

  // A damaged archive on the drive is replaced by a new one.
  writeFile(run.base + "/Points/P1/00 Code/Code.tar.gz", "damaged");
  // The origin has not moved since the item was made, so the damaged bytes are the only reason for
  // a new archive; the equal "refs" below confirm it.
  again = GitCopy(run).copy(entry("02 Code"), &item);
  EXPECT_TRUE(again.changed);
  EXPECT_EQ(*again.desc.get("refs"), *item.get("refs"));
  const JSON repaired = published(again.desc, "P2");

  // A branch deleted on the origin is pruned, and the references differ.
  GitFixtures::run({"-C", origin.path(), "branch", "-D", "topic"});
  // The previous item here is the repaired one, whose archive is intact, so only the missing
  // branch can cause the change. What remains is the first of the item's two references,
  // refs/heads/main.
  again = GitCopy(run).copy(entry("03 Code"), &repaired);
  EXPECT_TRUE(again.changed);
  EXPECT_EQ(*again.desc.get("refs")->get("a.git")->get("refs"),
            JSON::array({item.get("refs")->get("a.git")->get("refs")->arrayValue()->at(0)}));

  // So does a new commit.
  const JSON pruned = published(again.desc, "P3");
  const std::string commit = origin.commit("new", "new\n");
  again = GitCopy(run).copy(entry("04 Code"), &pruned);
  EXPECT_TRUE(again.changed);
  EXPECT_EQ(*again.desc.get("refs"), JSON::object({{"a.git", record(commit)}}));
}

TEST_F(GitSourceTest, TheSameMirrorsGiveByteIdenticalArchives) {
  addMirror("a.git").commit("more", "more\n");
  // A name with a leading dash would be read as an option by a command that got it bare, so it
  // must come through the whole copy as a file name.
  addMirror("-x.git");
  // Both copies get no previous item, so each builds its archive anew and equal hashes cannot come
  // from carrying one forward.
  const WorkerResult first = GitCopy(run).copy(entry("00 Code"), nullptr);
  const WorkerResult second = GitCopy(run).copy(entry("01 Code"), nullptr);
  EXPECT_EQ(*first.desc.getString("sha256"), *second.desc.getString("sha256"));
  EXPECT_TRUE(first.desc.get("refs")->get("-x.git"));
}

TEST_F(GitSourceTest, AFailingMirrorEndsTheWorkerBeforeLaterMirrors) {
  struct Case {
    std::string label;
    // Damages the mirror or its origin after both exist and before the copy starts.
    std::function<void(const std::string& mirror, const Origin& origin)> breakIt;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"origin gone",
       [](const std::string&, const Origin& origin) {
         // The mirror still names the old path, so reading its origin succeeds and the fetch is
         // the first step to fail.
         ASSERT_EQ(::rename(origin.path().c_str(), (origin.path() + ".gone").c_str()), 0);
       },
       "Updating a.git failed (exit 128): fatal: "},
      {"no origin remote",
       [](const std::string& mirror, const Origin&) {
         GitFixtures::run({"-C", mirror, "remote", "remove", "origin"});
       },
       "Reading a.git origin failed (exit 2): error: No such remote"},
      {"HEAD unresolvable",
       [&](const std::string& mirror, const Origin&) {
         removeTree(mirror);
         // This origin never gets a commit, so the mirror's HEAD names a branch that does not
         // exist. The update passes, and the failure comes only when HEAD is resolved.
         GitFixtures::mirror(Origin(dir / "origins/empty.git").path(), mirror);
       },
       "Reading repository HEAD failed (exit 128): fatal: Needed a single revision"},
      {"borrowed objects",
       [](const std::string& mirror, const Origin& origin) {
         removeTree(mirror);
         // A shared clone keeps no copy of the objects but points to the origin's object folder
         // through its alternates file.
         GitFixtures::run({"clone", "-q", "--mirror", "--shared", origin.path(), mirror});
       },
       "Repository depends on external objects"},
  };
  // Gives every case its own slug, "10 Code" to "13 Code", so that nothing staged by a failed case
  // meets the next one.
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case breaks a.git or its origin, so both folders and the map are rebuilt; b.git stays
    // whole and comes after a.git.
    removeTree(sources);
    removeTree(dir / "origins");
    origins.clear();
    makeDirs(sources, 0700);
    Origin& a = addMirror("a.git");
    addMirror("b.git");
    c.breakIt(sources + "/a.git", a);
    const std::size_t seen = events().size();
    const std::string slug = std::to_string(10 + index++) + " Code";
    // Each failure text begins so; Git's own line after it names paths.
    EXPECT_EQ(failure([&] { GitCopy(run).copy(entry(slug), nullptr); }).substr(0, c.failure.size()),
              c.failure);
    EXPECT_FALSE(holds(stages(seen), "Reading b.git origin"));
  }
}

// Mirrors are staged side by side, but a failing mirror in the middle is
// reported as if they had been staged one after another: every step of the
// mirrors before it, its own steps up to the failure, nothing of the later
// ones, however far they got meanwhile.
TEST_F(GitSourceTest, AFailingMirrorBetweenOthersIsReportedInTurn) {
  addMirror("a.git");
  addMirror("b.git");
  addMirror("c.git");
  // Only the URL stored in the mirror changes. Reading, staging and configuring b.git therefore
  // still succeed, and updating it is the first step that fails.
  GitFixtures::run({"-C", sources + "/b.git", "remote", "set-url", "origin", dir / "nowhere.git"});
  // The 35 characters reach the "f" that starts Git's own message; the rest of that message is not
  // compared.
  EXPECT_EQ(failure([&] {
              GitCopy(run).copy(entry("00 Code", {"a.git", "b.git", "c.git"}), nullptr);
            }).substr(0, 35),
            "Updating b.git failed (exit 128): f");
  EXPECT_EQ(stages(),
            (std::vector<std::string>{"Reading a.git origin", "Staging a.git", "Configuring a.git",
                                      "Updating a.git", "Reading repository references",
                                      "Reading repository HEAD", "Reading b.git origin",
                                      "Staging b.git", "Configuring b.git", "Updating b.git"}));
}

TEST_F(GitSourceTest, MirrorNamesMustBeFoundAndToldApart) {
  // A folder without a repository in it does not count as a mirror, and it is the only entry at
  // this point.
  makeDirs(sources + "/not-a-mirror", 0700);
  EXPECT_EQ(failure([&] { GitCopy(run).copy(entry("00 Code"), nullptr); }),
            "Code: no Git mirrors found");

  // Names that differ only by normalisation would share one key of "refs".
  makeDirs(sources + "/caf\xC3\xA9.git", 0700);
  // The first name holds U+00E9, this one "e" followed by the combining accent U+0301; they are
  // different bytes but the same text once normalised. Both folders are empty, so the names alone
  // cause the failure.
  makeDirs(sources + "/cafe\xCC\x81.git", 0700);
  EXPECT_EQ(failure([&] { GitCopy(run).copy(entry("01 Code"), nullptr); }),
            "Canonically equivalent file names in source: " + sources + "/cafe\xCC\x81.git and " +
                sources + "/caf\xC3\xA9.git");
  EXPECT_FALSE(exists(*run.stage + "/01 Code"));
}

// The archive test on archives made for it.
class GitArchiveTestTest : public GitSourceTest {
 protected:
  // Mirrors folder with a.git and b.git cloned from origins, archived.
  std::string archiveOf(const std::function<void(const std::string& mirrors)>& alter = {}) {
    // Built afresh on each call, so an alteration made for one archive never shows up in the next.
    const std::string mirrors = dir / "Mirrors";
    removeTree(mirrors);
    makeDirs(mirrors, 0700);
    for (const char* repo : {"a.git", "b.git"}) {
      // An origin made by an earlier call is kept, so its commit stays the one that expected()
      // reports.
      if (!origins.count(repo)) addMirror(repo);
      GitFixtures::mirror(origins[repo]->path(), mirrors + "/" + repo);
    }
    // Runs once both mirrors are complete and before packing, so the change is part of the
    // archive.
    if (alter) alter(mirrors);
    const std::string archive = dir / ("archive" + std::to_string(++made) + ".tar.gz");
    const ProcessResult result =
        runProcess(GitArchive::archiveCommand(archive, mirrors, {"a.git", "b.git"}));
    EXPECT_EQ(result.status, 0) << result.err;
    return archive;
  }

  // Needs archiveOf() to have run first, because it reads the commits from the origins created
  // there.
  JSON expected() {
    JSON refs = JSON(JSON::Object{});
    for (const char* repo : {"a.git", "b.git"}) {
      const std::string head = GitFixtures::run({"-C", origins[repo]->path(), "rev-parse", "main"});
      // Cuts off the newline after the hash, which would otherwise end up in the reference text.
      refs.set(repo, record(head.substr(0, head.find('\n'))));
    }
    return refs;
  }

  // Names a new folder without creating it, since restore() makes the folder itself and refuses an
  // existing one.
  std::string target() { return *run.stage + "/Restored" + std::to_string(++targets); }

  int made = 0;
  int targets = 0;
};

TEST_F(GitArchiveTestTest, AWholeArchiveVerifiesAndEveryDifferenceIsFound) {
  const std::string archive = archiveOf();
  EXPECT_EQ(failure([&] { GitCopy(run).restore(archive, target(), expected(), "Code"); }),
            "no failure");

  JSON head = expected();
  // The references of b.git stay correct, so this mismatch can only come from "head".
  head["b.git"].set("head", "0000000000000000000000000000000000000000");
  EXPECT_EQ(failure([&] { GitCopy(run).restore(archive, target(), head, "Code"); }),
            "Restored repository references do not match");

  JSON more = expected();
  more.set("c.git", record("1111"));
  // Kept in a variable because the expected message contains the path.
  const std::string into = target();
  EXPECT_EQ(failure([&] { GitCopy(run).restore(archive, into, more, "Code"); }),
            "Verifying restored c.git failed (exit 128): fatal: cannot change to '" + into +
                "/c.git': No such file or directory");

  JSON escaping = expected();
  // The archive is the good one; the name to be verified is what gets refused, as ".." would lead
  // out of the target folder.
  escaping.set("..", record("1111"));
  EXPECT_EQ(failure([&] { GitCopy(run).restore(archive, target(), escaping, "Code"); }),
            "Unsafe archive member");

  const std::string existing = target();
  makeDirs(existing, 0700);
  EXPECT_EQ(failure([&] { GitCopy(run).restore(archive, existing, expected(), "Code"); }),
            "other: [Errno 17] File exists: '" + existing + "'");
}

TEST_F(GitArchiveTestTest, UnsafeMembersAreRefusedBeforeAnythingIsUnpacked) {
  makeDirs(dir / "inner", 0700);
  writeFile(dir / "escapee", "x");
  const std::string parent = dir / "parent.tar.gz";
  // The member is stored as "../escapee"; without --absolute-names, tar would strip the leading
  // "../" and the archive would be harmless.
  ASSERT_EQ(runProcess({"/usr/bin/tar", "--absolute-names", "-czf", parent, "-C", dir / "inner",
                        "../escapee"})
                .status,
            0);
  const std::string linked = archiveOf([](const std::string& mirrors) {
    ASSERT_EQ(::symlink("/etc", (mirrors + "/b.git/objects/evil").c_str()), 0);
  });

  for (const auto& c : std::vector<std::pair<std::string, std::string>>{
           {parent, "Unsafe archive member"},
           {linked, "Git archive must be self-contained without links"}}) {
    const std::string into = target();
    const std::size_t seen = events().size();
    EXPECT_EQ(failure([&] { GitCopy(run).restore(c.first, into, expected(), "Code"); }), c.second);
    EXPECT_FALSE(holds(stages(seen), "Extracting Code recovery test"));
    // -mindepth 1 leaves out the folder itself, so any output would be an unpacked member.
    EXPECT_EQ(runProcess({"/usr/bin/find", into, "-mindepth", "1"}).out, "");
  }
}

TEST_F(GitArchiveTestTest, ARestoredRepositoryMustNotBorrowObjects) {
  const std::string archive = archiveOf([](const std::string& mirrors) {
    // An alternates file is a plain file, so the check for links lets it pass and it is found only
    // after unpacking. The folder it names need not exist.
    writeFile(mirrors + "/b.git/objects/info/alternates", "/elsewhere/objects\n");
  });
  EXPECT_EQ(failure([&] { GitCopy(run).restore(archive, target(), expected(), "Code"); }),
            "Restored repository has external dependencies");
}

}  // namespace
