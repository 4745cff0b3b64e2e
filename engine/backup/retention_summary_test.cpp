/*
 * Builds small backup libraries in temporary folders and holds what Retention reports about them
 * against sizes measured on the same disk. Most tests lay out files and manifests through
 * TestLibrary, call Retention::summary on the mount and pick rows and numbers out of the returned
 * JSON with the readers below. Expected sizes come from lstat while the library still stands, so
 * they follow the block size of whatever disk runs the test. The last two tests go further: one
 * recomputes freed bytes from plain folder walks, the other compares the quicker space check with
 * the whole summary.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include "backup/retention.h"
#include "backup/retention_library.h"
#include "backup/retention_test_library.h"
#include "foundation/errors.h"
#include "foundation/settings.h"

namespace {

// The pointer leads into the summary, so the summary must outlive it. It is null when no point has
// the id, and callers that dereference it at once rely on the row being there.
const JSON* row(const JSON& summary, const std::string& id) {
  for (const auto& r : *summary.get("points")->arrayValue())
    if (*r.getString("id") == id) return &r;
  return nullptr;
}

// A missing key and a value that is no integer both give -1. No size from TestLibrary is negative,
// so such a row fails the comparison instead of passing as 0.
std::int64_t intAt(const JSON& object, const std::string& key) {
  const JSON* value = object.get(key);
  return value && value->intValue() ? *value->intValue() : -1;
}

// Keeps the order of the array, so a comparison with a list also checks how the points are sorted.
std::vector<std::string> ids(const JSON& summary) {
  std::vector<std::string> out;
  for (const auto& r : *summary.get("points")->arrayValue()) out.push_back(*r.getString("id"));
  return out;
}

// A carries a1 forward into B and C; a2 only A uses; B's b1 nobody else uses.
TEST(RetentionSummary, CountsStoredAndFreedAcrossCarriedForwardItems) {
  TestLibrary lib;
  // The lengths fall into different block counts: with 4096-byte blocks 5000, 9000, 13000 and 100
  // bytes would take 2, 3, 4 and 1 blocks, so a file counted for the wrong point changes the sum.
  const auto a1 = lib.file("A", "x/a1.img", std::string(5000, 'a'));
  const auto a2 = lib.file("A", "y/a2.img", std::string(9000, 'b'));
  lib.point("A", {{"x", "Points/A/x"}, {"y", a2}}, 100.0);
  const auto b1 = lib.file("B", "y/b1.img", std::string(13000, 'c'));
  lib.point("B", {{"x", "Points/A/x"}, {"y", b1}}, 200.0);
  const auto c1 = lib.file("C", "y/c1.img", std::string(100, 'd'));
  // Once the empty and dot parts are dropped this is Points/A/x again. The latestBackupSize check
  // below needs a1 to be found through this spelling.
  lib.point("C", {{"x", "Points//A/./x/"}, {"y", c1}}, 300.25);
  lib.current("C");

  const JSON s = Retention::summary(lib.mount.path());
  EXPECT_EQ(ids(s), (std::vector<std::string>{"A", "B", "C"}));
  const JSON& a = *row(s, "A");
  EXPECT_EQ(intAt(a, "stored"), lib.size({a1, a2, lib.manifest("A")}));
  // a1 is left out because B and C still name its folder. With 4096-byte blocks, A stores 8192 +
  // 12288 bytes and its manifest, but frees only the 12288 and the manifest.
  EXPECT_EQ(intAt(a, "freedIfRemoved"), lib.size({a2, lib.manifest("A")}));
  EXPECT_EQ(*a.get("created"), JSON(100));
  EXPECT_EQ(*a.get("current"), JSON(false));
  EXPECT_EQ(*a.get("manifest"), JSON(true));
  const JSON& b = *row(s, "B");
  // B uses a1 as well, but the file lies in A's folder, so it counts as stored there and not here.
  EXPECT_EQ(intAt(b, "stored"), lib.size({b1, lib.manifest("B")}));
  EXPECT_EQ(intAt(b, "freedIfRemoved"), intAt(b, "stored"));
  const JSON& c = *row(s, "C");
  EXPECT_EQ(*c.get("current"), JSON(true));
  EXPECT_EQ(*c.get("created"), JSON(300.25));
  EXPECT_EQ(*s.get("current"), JSON("C"));
  EXPECT_EQ(intAt(s, "latestStored"), intAt(c, "stored"));
  // Unlike latestStored, this follows the components wherever they lie: a1 from A's folder counts,
  // and C's own manifest does not.
  EXPECT_EQ(intAt(s, "latestBackupSize"), lib.size({a1, c1}));
  const auto [total, free] = Retention::diskUsage(lib.mount.path());
  EXPECT_EQ(intAt(s, "total"), total);
  // Keeps the comparison above from passing on two zeros.
  EXPECT_GT(total, 0);
  EXPECT_EQ(s.get("lowSpace")->isBool(), true);
  // How full the test disk is cannot be known here, so only the tie between the two keys is
  // checked, not a fixed value.
  EXPECT_EQ(*s.get("lowSpace"), JSON(!s.get("warnings")->arrayValue()->empty()));
}

TEST(RetentionSummary, WithoutLibraryAnswersOnlyEmptyPoints) {
  TempDir mount;
  // Compared as a whole object, so without a library the answer must also lack keys such as
  // "total" and "warnings".
  const JSON empty = JSON::object({{"points", JSON::array()}, {"current", nullptr}});
  EXPECT_EQ(Retention::summary(mount.path()), empty);

  TempDir elsewhere;
  makeDirs(elsewhere / "Points/A", 0700);
  // The link leads to a folder that does hold Points/A. The answer staying empty shows that a
  // linked library folder is not taken for a library.
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (mount / "Halvorn Backup").c_str()), 0);
  EXPECT_EQ(Retention::summary(mount.path()), empty);
}

TEST(RetentionSummary, ListsOnlyVisiblePointFolders) {
  TestLibrary lib;
  const JSON none = Retention::summary(lib.mount.path());
  EXPECT_TRUE(none.get("points")->arrayValue()->empty());
  // An empty library still answers with real zeros; a missing key would show up as -1.
  EXPECT_EQ(intAt(none, "latestBackupSize"), 0);
  EXPECT_EQ(intAt(none, "latestStored"), 0);
  EXPECT_NE(none.get("warnings"), nullptr);

  TempDir outside;
  makeDirs(outside / "Z", 0700);
  // Three entries that must not become rows: a folder whose name starts with a dot, a plain file,
  // and a link to a real folder.
  lib.file(".pending-X", "f", "x");
  writeFile(lib.path("Points/plain-file"), "x");
  ASSERT_EQ(::symlink((outside / "Z").c_str(), lib.path("Points/Linked").c_str()), 0);
  // Made out of order on purpose of the check below: B is 0x42, b is 0x62, and the accented letter
  // lies above 0x7F.
  lib.file("b2", "f", "x");
  lib.file("B1", "f", "x");
  lib.file("é", "f", "x");
  // Code-point order: upper case before lower case, non-ASCII last.
  EXPECT_EQ(ids(Retention::summary(lib.mount.path())), (std::vector<std::string>{"B1", "b2", "é"}));
}

TEST(RetentionSummary, PointWithoutManifestUsesNothing) {
  TestLibrary lib;
  const auto a1 = lib.file("A", "a1", std::string(5000, 'a'));
  lib.point("A", {{"x", a1}});
  lib.file("B", "b1", std::string(5000, 'b'));         // no manifest: would use a1, but cannot say
  makeDirs(lib.path("Points/C/manifest.json"), 0700);  // a folder is no manifest either

  const JSON s = Retention::summary(lib.mount.path());
  const JSON& b = *row(s, "B");
  EXPECT_EQ(*b.get("manifest"), JSON(false));
  EXPECT_TRUE(b.get("created")->isNull());
  // The stored size comes from walking the folder, so it is known even when no manifest can be
  // read.
  EXPECT_EQ(intAt(b, "stored"), lib.size("Points/B/b1"));
  EXPECT_EQ(intAt(b, "freedIfRemoved"), intAt(b, "stored"));
  EXPECT_EQ(*row(s, "C")->get("manifest"), JSON(false));
  // B's folder claims nothing without a manifest, so all of A, a1 included, would be freed.
  EXPECT_EQ(intAt(*row(s, "A"), "freedIfRemoved"), intAt(*row(s, "A"), "stored"));
}

TEST(RetentionSummary, HardLinksCountInFull) {
  TestLibrary lib;
  const auto f = lib.file("A", "f", std::string(5000, 'a'));
  // Both names share one inode and one set of blocks, yet each name is counted. With 4096-byte
  // blocks the 5000-byte file gives 2 * 8192 bytes, plus the manifest.
  ASSERT_EQ(::link(lib.path(f).c_str(), lib.path("Points/A/g").c_str()), 0);
  lib.point("A", {{"x", f}});
  EXPECT_EQ(intAt(*row(Retention::summary(lib.mount.path()), "A"), "stored"),
            2 * lib.size(f) + lib.size(lib.manifest("A")));
}

TEST(RetentionSummary, CurrentIsWhateverCurrentJsonSays) {
  struct Case {
    const char* name;
    std::string document;  // empty: no CURRENT.json
    // The runID comes back as it stands, whatever its type and whether or not such a point exists:
    // 7 stays a number and "Z" stays "Z".
    JSON current;
  };
  const std::vector<Case> cases = {
      {"no file", "", nullptr},
      {"no runID", "{\"other\": 1}", nullptr},
      {"a number", "{\"runID\": 7}", 7},
      {"a missing point", "{\"runID\": \"Z\"}", "Z"},
      {"not an object", "[1, 2]", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestLibrary lib;
    lib.point("A", {{"x", lib.file("A", "a", "data")}});
    if (!c.document.empty()) writeFile(lib.path("CURRENT.json"), c.document);
    const JSON s = Retention::summary(lib.mount.path());
    EXPECT_EQ(*s.get("current"), c.current);
    // No case names A, so no row is current and both latest sizes stay 0, even where "current"
    // itself has a value.
    EXPECT_EQ(*row(s, "A")->get("current"), JSON(false));
    EXPECT_EQ(intAt(s, "latestStored"), 0);
    EXPECT_EQ(intAt(s, "latestBackupSize"), 0);
  }
}

TEST(RetentionSummary, UnreadableDocumentsFailTheWholeSummary) {
  {
    TestLibrary lib;
    lib.point("A", {{"x", lib.file("A", "a", "data")}});
    // Text that does not parse throws, whereas the parsed but useless [1, 2] in the test above
    // only gives a null "current".
    writeFile(lib.path("CURRENT.json"), "{not json");
    EXPECT_THROW(Retention::summary(lib.mount.path()), FormatError);
  }
  {
    TestLibrary lib;
    lib.file("A", "a", "data");
    // There is no CURRENT.json here, so one broken manifest is enough to fail the summary even
    // when its point is not the current one.
    writeFile(lib.path(lib.manifest("A")), "[1,");
    EXPECT_THROW(Retention::summary(lib.mount.path()), FormatError);
  }
}

TEST(RetentionSummary, ComponentPathsMustStayInPoints) {
  // In order: an absolute path, one that climbs out, one outside Points, an empty one, one with
  // only dot parts, and two values that are not strings.
  const std::vector<JSON> unsafe = {"/Points/A/a", "Points/../../etc", "Other/A/a", "", "./.", 42,
                                    nullptr};
  for (const auto& path : unsafe) {
    SCOPED_TRACE(path.line());
    TestLibrary lib;
    lib.file("A", "a", "data");
    // Written by hand because TestLibrary::point takes only string paths, and some of these are a
    // number or null.
    writeFile(lib.path(lib.manifest("A")),
              JSON::object({{"components", JSON::object({{"x", JSON::object({{"path", path}})}})}})
                  .line());
    try {
      Retention::summary(lib.mount.path());
      // ADD_FAILURE records the failure without throwing, so the handler below cannot swallow it.
      ADD_FAILURE() << "no failure";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.message, "A recovery point has an unsafe path; nothing was changed");
    }
  }
  TestLibrary lib;
  lib.file("A", "a", "data");
  // Here the component itself is a string instead of an object with a path.
  writeFile(lib.path(lib.manifest("A")),
            JSON::object({{"components", JSON::object({{"x", "not an item"}})}}).line());
  EXPECT_THROW(Retention::summary(lib.mount.path()), EngineError);
}

// Links on the drive are never followed: not for CURRENT.json, a manifest,
// a component path, nor a folder on the way to one.
TEST(RetentionSummary, LinksOnTheDriveAreNeverFollowed) {
  TestLibrary lib;
  TempDir outside;
  makeDirs(outside / "dir", 0700);
  // Large beside the 4 bytes of "data", so following either link to it would clearly raise A's
  // stored size.
  writeFile(outside / "dir/big", std::string(100000, 'o'));
  // Following the links would make A the current point and give B a created time of 5; the checks
  // below expect null for both.
  writeFile(outside / "current.json", JSON::object({{"runID", "A"}}).line());
  writeFile(outside / "manifest.json",
            JSON::object({{"created", 5}, {"components", JSON(JSON::Object())}}).line());

  lib.file("A", "a", "data");
  ASSERT_EQ(::symlink((outside / "dir").c_str(), lib.path("Points/A/dirlink").c_str()), 0);
  ASSERT_EQ(::symlink((outside / "dir/big").c_str(), lib.path("Points/A/filelink").c_str()), 0);
  // Covers a link met on the way to the file, a link as the last part, and an ordinary file beside
  // them.
  lib.point("A", {{"x", "Points/A/dirlink/big"}, {"y", "Points/A/filelink"}, {"z", "Points/A/a"}});
  lib.file("B", "b", "data");
  ASSERT_EQ(::symlink((outside / "manifest.json").c_str(), lib.path(lib.manifest("B")).c_str()), 0);
  ASSERT_EQ(::symlink((outside / "current.json").c_str(), lib.path("CURRENT.json").c_str()), 0);

  const JSON s = Retention::summary(lib.mount.path());
  EXPECT_TRUE(s.get("current")->isNull());
  EXPECT_EQ(*row(s, "B")->get("manifest"), JSON(false));
  EXPECT_TRUE(row(s, "B")->get("created")->isNull());
  // The links themselves are stored entries of 0 bytes; nothing outside counts.
  EXPECT_EQ(intAt(*row(s, "A"), "stored"), lib.size({"Points/A/a", lib.manifest("A")}));
}

TEST(RetentionSummary, SpaceWarnings) {
  const std::string tenPercent = "Less than 10% of the drive is free";
  const std::string twoBackups = "Fewer than 2 full backups would still fit";
  struct Case {
    std::int64_t total, free, latest;
    std::vector<std::string> warnings;
  };
  // The first warning needs free below a tenth of total: 100 of 1000 passes, 99 does not. The
  // second needs free below twice the latest backup: for 251 that is 502, so 501 warns and 502
  // does not. When both apply, the percentage comes first. A total of 0 gives no percentage
  // warning, but 0 free is still below 2 * 1.
  const std::vector<Case> cases = {
      {1000, 100, 0, {}},  // exactly 10%
      {1000, 99, 0, {tenPercent}},
      {1000, 500, 250, {}},  // exactly twice the latest backup
      {1000, 500, 251, {twoBackups}},
      {1000, 501, 251, {twoBackups}},
      {1000, 502, 251, {}},
      {1000, 50, 400, {tenPercent, twoBackups}},
      {0, 0, 0, {}},  // statvfs failed, nothing backed up yet
      {0, 0, 1, {twoBackups}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.free) + " " +
                 std::to_string(c.latest));
    EXPECT_EQ(Retention::spaceWarnings(c.total, c.free, c.latest), c.warnings);
  }
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// Every file under a library-relative path, walked the plain way.
std::set<std::string> filesUnder(const TestLibrary& lib, const std::string& relative) {
  // A missing path or a link gives an empty set, a file gives itself, and a folder gives
  // everything below it except folders. Names stay relative to the library, so a file named
  // directly and the same file found through its folder are one entry.
  std::set<std::string> files;
  const fs::path root = lib.path(relative);
  std::error_code error;
  const auto status = fs::symlink_status(root, error);
  if (error || fs::is_symlink(status)) return files;
  if (fs::is_regular_file(status)) return {relative};
  if (!fs::is_directory(status)) return files;
  // The iterator does not descend into linked folders by default. is_directory() does follow a
  // link, so the second test keeps such a link as an entry, which TestLibrary::size counts as 0
  // bytes.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (!entry.is_directory() || entry.is_symlink())
      files.insert(relative + "/" + fs::relative(entry.path(), root).string());
  return files;
}

// Each point's "freedIfRemoved" against the union of every other point's
// references, formed afresh for each point.
TEST(RetentionSummary, CountingReferencesOnceGivesTheUnionAnswer) {
  TestLibrary lib;
  // A fixed seed, used without a distribution, gives the same library on every run and platform.
  std::mt19937 random(7);
  std::vector<std::string> ids, items;
  std::map<std::string, std::vector<std::string>> uses;
  for (int p = 0; p < 9; ++p) {
    const std::string id = "2024010" + std::to_string(p);
    ids.push_back(id);
    for (int f = 0; f < 3; ++f) {
      const std::string folder = "src" + std::to_string(f);
      lib.file(id, folder + "/a", std::string(1000 * (random() % 9 + 1), 'a'));
      lib.file(id, folder + "/deep/b", std::string(1000 * (random() % 9 + 1), 'b'));
      // Offers a folder and also a file inside it, so components can overlap and a file may be
      // reached twice.
      items.push_back("Points/" + id + "/" + folder);
      items.push_back("Points/" + id + "/" + folder + "/deep/b");
    }
    std::map<std::string, std::string> components;
    // items holds only what has been made so far, so a point can name its own or older files, and
    // may pick the same one more than once.
    for (int c = 0; c < 4; ++c)
      components["c" + std::to_string(c)] = items[random() % items.size()];
    if (p % 4 != 3) lib.point(id, components);  // every fourth point has no manifest
    for (const auto& [name, path] : components)
      if (p % 4 != 3) uses[id].push_back(path);
  }
  // 7 % 4 is 3, so this current point has no manifest, and the latest size worked out at the end
  // is 0.
  lib.current(ids[7]);

  // Turns the named paths into sets of single files, so overlapping or repeated components count
  // each file once.
  std::map<std::string, std::set<std::string>> references;
  for (const auto& id : ids)
    for (const auto& path : uses[id])
      for (const auto& file : filesUnder(lib, path)) references[id].insert(file);

  const JSON s = Retention::summary(lib.mount.path());
  for (const auto& id : ids) {
    SCOPED_TRACE(id);
    std::set<std::string> others;
    for (const auto& [other, files] : references)
      if (other != id) others.insert(files.begin(), files.end());
    std::int64_t stored = 0, freed = 0;
    for (const auto& file : filesUnder(lib, "Points/" + id)) {
      stored += lib.size(file);
      // A point's own references do not hold its files back, only those of other points do.
      // Manifests are in nobody's references here, so they always count as freed.
      if (!others.count(file)) freed += lib.size(file);
    }
    EXPECT_EQ(intAt(*row(s, id), "stored"), stored);
    EXPECT_EQ(intAt(*row(s, id), "freedIfRemoved"), freed);
  }
  std::int64_t latest = 0;
  for (const auto& file : references[ids[7]]) latest += lib.size(file);
  EXPECT_EQ(intAt(s, "latestBackupSize"), latest);
}

// What a backup's space check gets from the paths the current point's
// components name is what the whole summary gives, in ordinary libraries
// and in those it hands to the whole reading.
TEST(RetentionSummary, TheSpaceCheckAnswersAsTheWholeSummary) {
  struct Case {
    const char* name;
    std::function<void(TestLibrary&)> make;  // a library whose current point is "C"
    bool walkedAlone;                        // answered without the whole reading
  };
  // Three points; C carries A's folder and B's file forward and names one
  // folder twice, spelled two ways, and a file inside it.
  const auto ordinary = [](TestLibrary& lib) {
    lib.file("A", "00 Docs/Docs/a.txt", std::string(5000, 'a'));
    lib.file("A", "00 Docs/Docs/sub/b.txt", std::string(70000, 'b'));
    makeDirs(lib.path("Points/A/00 Docs/Docs/empty"), 0700);
    // A failed ASSERT returns from this lambda only; the case then goes on with the library as far
    // as it was made.
    ASSERT_EQ(::link(lib.path("Points/A/00 Docs/Docs/a.txt").c_str(),
                     lib.path("Points/A/00 Docs/Docs/twin.txt").c_str()),
              0);
    ASSERT_EQ(::symlink("a.txt", lib.path("Points/A/00 Docs/Docs/link").c_str()), 0);
    lib.point("A", {{"Docs", "Points/A/00 Docs/Docs"}});
    const auto image = lib.file("B", "01 Vault/Vault.img", std::string(20000, 'v'));
    // Only the blocks written for the first 20000 bytes need disk space, so an answer that used
    // the file's length would stand far from one that used its blocks.
    ASSERT_EQ(::truncate(lib.path(image).c_str(), 1 << 24), 0);  // sparse: 16 MiB long
    lib.point("B", {{"Docs", "Points/A/00 Docs/Docs"}, {"Vault", image}});
    const auto notes = lib.file("C", "02 Notes/n.txt", "n");
    lib.point("C", {{"Docs", "Points/A/00 Docs/Docs"},
                    {"Again", "Points//A/./00 Docs/Docs/"},
                    {"Inside", "Points/A/00 Docs/Docs/sub/b.txt"},
                    {"Vault", image},
                    {"Notes", notes}});
  };
  const std::vector<Case> cases = {
      {"ordinary", ordinary, true},
      {"a named link and everything in Points",
       [](TestLibrary& lib) {
         // Points holds every point, manifests included, and also C-link, so the link is met both
         // by its own name and inside a named folder.
         lib.file("A", "f", std::string(9000, 'f'));
         ASSERT_EQ(::symlink("A", lib.path("Points/C-link").c_str()), 0);
         lib.point("C", {{"Link", "Points/C-link"}, {"All", "Points"}});
       },
       true},
      {"a named path that is gone",
       [&](TestLibrary& lib) {
         ordinary(lib);
         // C's manifest still names the folder, so the current point now has components that lead
         // nowhere.
         removeTree(lib.path("Points/A/00 Docs"));
       },
       false},
      {"a name on the drive in another normal form",
       [](TestLibrary& lib) {
         // The disk name spells the accented letter as e plus a combining accent (U+0301), the
         // manifest as the single U+00E9. They are equivalent text but different bytes, and
         // whether one opens the other depends on the file system.
         lib.file("A", "Docs/Cafe\xcc\x81/x", std::string(3000, 'x'));
         lib.point("C", {{"Docs", "Points/A/Docs/Caf\xc3\xa9"}});
       },
       false},
      {"canonically equivalent names in one folder",
       [](TestLibrary& lib) {
         lib.file("A", "Docs/Cafe\xcc\x81", std::string(3000, 'x'));
         lib.file("A", "Docs/Caf\xc3\xa9", std::string(7000, 'y'));
         lib.point("C", {{"Docs", "Points/A/Docs"}});
       },
       false},
      {"a current point without manifest",
       [&](TestLibrary& lib) {
         ordinary(lib);
         ::unlink(lib.path(lib.manifest("C")).c_str());
       },
       false},
  };
  // lowFreeFraction is shared by the whole process. It is put back right after the two calls,
  // before an ASSERT below can leave the test early.
  const double usual = Retention::lowFreeFraction;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestLibrary lib;
    c.make(lib);
    lib.current("C");
    const JSON* found = nullptr;
    // Declared outside the if because found points into it until the components are copied.
    JSON manifest;
    if (::access(lib.path(lib.manifest("C")).c_str(), F_OK) == 0) {
      manifest = Settings::readDocument(lib.path(lib.manifest("C")));
      found = manifest.get("components");
    }
    const JSON components = found ? *found : JSON(JSON::Object());
    // An empty result means usedSize left the question to the whole reading; the answers must
    // agree either way.
    EXPECT_EQ(Retention::usedSize(lib.library, "C", components).has_value(), c.walkedAlone);
    for (const double fraction : {usual, 1.0}) {  // 1.0: every drive is low
      Retention::lowFreeFraction = fraction;
      const JSON whole = Retention::summary(lib.mount.path());
      const JSON answer = Retention::spaceSummary(lib.mount.path(), JSON("C"), components);
      Retention::lowFreeFraction = usual;
      // "free" is left out: other processes write to the same disk meanwhile.
      for (const char* key : {"total", "latestBackupSize", "lowSpace", "warnings"}) {
        // Stops before the next line would dereference a key the summary lacks.
        ASSERT_TRUE(whole.get(key)) << key;
        EXPECT_EQ(*answer.get(key), *whole.get(key)) << key;
      }
      EXPECT_TRUE(answer.get("free")->isInt());
    }
  }
}

}  // namespace
