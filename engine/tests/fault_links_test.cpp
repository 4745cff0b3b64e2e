// Symbolic links planted in a backup library that already holds a point: as
// the library folder, as "Points" or "History", inside a manifest's path, a
// manifest path that climbs out, and "CURRENT.json" itself. A backup and a
// restore test refuse each one that could lead them outside the library, and
// nothing outside the library is changed, whatever the link points to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>

#include "foundation/settings.h"
#include "sim_drive.h"
#include "test_support.h"

namespace {

// Every entry below root with its type, mode, size, change time and, for
// files and links, content.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  std::function<void(const std::string&)> walk = [&](const std::string& relative) {
    const std::string path = relative.empty() ? root : root + "/" + relative;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    std::string facts = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                        std::to_string(st.st_ctim.tv_sec) + "." +
                        std::to_string(st.st_ctim.tv_nsec);
    if (S_ISREG(st.st_mode)) facts += " " + readFile(path);
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
      facts += " -> " + std::string(target, n > 0 ? n : 0);
    }
    entries[relative] = facts;
    if (S_ISDIR(st.st_mode)) {
      for (const std::string& name : names(path))
        walk(relative.empty() ? name : relative + "/" + name);
    }
  };
  walk("");
  return entries;
}

void link(const std::string& target, const std::string& at) {
  ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
}
void move(const std::string& from, const std::string& to) {
  ASSERT_EQ(::rename(from.c_str(), to.c_str()), 0) << from;
}

struct Planted {
  const char* name;
  // Plants the link; outside is a folder beside the drive, point the current point's id.
  std::function<void(const SimDrive&, const std::string& outside, const std::string& point)> plant;
  int status;          // of both the backup and the restore test
  const char* detail;  // their record's detail
};

void PrintTo(const Planted& planted, std::ostream* out) {
  *out << planted.name;
}

const Planted planted[] = {
    {"LibraryFolder",
     [](const SimDrive& sim, const std::string& outside, const std::string&) {
       move(sim.library, outside + "/Halvorn Backup");
       link(outside + "/Halvorn Backup", sim.library);
     },
     1, "The backup folder on this drive is a link; nothing was changed"},
    {"Points",
     [](const SimDrive& sim, const std::string& outside, const std::string&) {
       move(sim.library + "/Points", outside + "/Points");
       link(outside + "/Points", sim.library + "/Points");
     },
     1, "Backup subdirectory cannot be a link"},
    {"History",
     [](const SimDrive& sim, const std::string& outside, const std::string&) {
       move(sim.library + "/History", outside + "/History");
       link(outside + "/History", sim.library + "/History");
     },
     1, "Backup subdirectory cannot be a link"},
    {"FolderInAManifestPath",
     [](const SimDrive& sim, const std::string& outside, const std::string& point) {
       const std::string folder = sim.library + "/Points/" + point + "/01 Vault";
       move(folder, outside + "/01 Vault");
       link(outside + "/01 Vault", folder);
     },
     1, "Recovery point escaped backup directory"},
    {"ManifestPathClimbingOut",
     [](const SimDrive& sim, const std::string& outside, const std::string& point) {
       move(sim.library + "/Points/" + point + "/01 Vault/Vault.img", outside + "/Vault.img");
       JSON current = sim.current();
       current["components"]["Vault"].set("path", "Points/../../../outside/Vault.img");
       writeFile(sim.library + "/CURRENT.json", current.pretty());
     },
     1, "Unsafe recovery-point path"},
};

class PlantedLink : public ::testing::TestWithParam<Planted> {};

TEST_P(PlantedLink, IsRefusedAndNothingOutsideTheLibraryChanges) {
  SimDrive sim;
  sim.trust();
  sim.addDocsAndVault();
  ASSERT_EQ(sim.engine({"run"}).status, 0);
  const std::string point = text(sim.record(), "runID");
  const std::string outside = sim.home / "outside";
  makeDirs(outside);
  writeFile(outside + "/keep.txt", "not the engine's");
  GetParam().plant(sim, outside, point);
  writeFile(sim.docs + "/a.txt", "alpha, changed");  // a backup has something to publish
  const auto before = snapshot(outside);

  for (const char* action : {"run", "audit"}) {
    EXPECT_EQ(sim.engine({action}).status, GetParam().status) << action;
    EXPECT_EQ(text(sim.record(), "detail"), GetParam().detail) << action;
    EXPECT_EQ(snapshot(outside), before) << action;
  }
  for (const std::string& name : names(sim.library + "/Points")) {
    EXPECT_EQ(name, point) << "nothing was published";
  }
}

INSTANTIATE_TEST_SUITE_P(Everywhere, PlantedLink, ::testing::ValuesIn(planted),
                         [](const ::testing::TestParamInfo<Planted>& info) {
                           return std::string(info.param.name);
                         });

// "CURRENT.json" as a link to a file elsewhere: it is read, but publishing
// replaces the link itself and never writes through it.
TEST(PlantedLink, CurrentAsALinkIsReplacedNotWrittenThrough) {
  SimDrive sim;
  sim.trust();
  sim.addDocsAndVault();
  ASSERT_EQ(sim.engine({"run"}).status, 0);
  const std::string outside = sim.home / "outside";
  makeDirs(outside);
  move(sim.library + "/CURRENT.json", outside + "/CURRENT.json");
  link(outside + "/CURRENT.json", sim.library + "/CURRENT.json");
  const auto before = snapshot(outside);
  writeFile(sim.docs + "/a.txt", "alpha, changed");

  ASSERT_EQ(sim.engine({"run"}).status, 0) << sim.record().line();
  const std::string id = text(sim.record(), "runID");
  EXPECT_FALSE(Settings::isLink(sim.library + "/CURRENT.json"));
  EXPECT_EQ(text(sim.current(), "runID"), id);
  EXPECT_EQ(snapshot(outside), before);
  EXPECT_EQ(sim.engine({"audit"}).status, 0) << sim.record().line();
}

// A link planted, while a run publishes, where publishing is about to write
// a document: the manifest in the pending folder, or the replaced
// "CURRENT.json" in "History". The document replaces the link; the file it
// pointed to is untouched.
class LinkPlantedWhilePublishing
    : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(LinkPlantedWhilePublishing, IsReplacedNotWrittenThrough) {
  const auto& [step, document] = GetParam();
  SimDrive sim;
  sim.trust();
  sim.addDocsAndVault();
  ASSERT_EQ(sim.engine({"run"}).status, 0);
  writeFile(sim.docs + "/a.txt", "alpha, changed");
  const std::string outside = sim.home / "outside";
  makeDirs(outside);
  writeFile(outside + "/victim.json", "{\"not\": \"the engine's\"}\n");
  const auto before = snapshot(outside);

  ChildProcess run(sim.argv({"run"}), sim.engineEnvironment({{"HALVORN_SIM_STOP_AT", step}}));
  ASSERT_TRUE(run.waitUntilStopped());
  const std::string id = text(sim.record(), "runID");
  std::string at = sim.library + "/" + document;
  at.replace(at.find("<id>"), 4, id);
  link(outside + "/victim.json", at);
  run.resume();
  EXPECT_EQ(run.finish().status, 0) << sim.record().line();

  // The pending folder has its final name by now.
  if (const auto pending = at.find(".pending-"); pending != std::string::npos) at.erase(pending, 9);
  EXPECT_FALSE(Settings::isLink(at));
  EXPECT_TRUE(JSON::parse(readFile(at)).isObject());
  EXPECT_EQ(snapshot(outside), before);
  EXPECT_EQ(sim.engine({"audit"}).status, 0) << sim.record().line();
}

INSTANTIATE_TEST_SUITE_P(BeforeEachDocument, LinkPlantedWhilePublishing,
                         ::testing::Values(std::make_pair("publishing",
                                                          "Points/.pending-<id>/manifest.json"),
                                           std::make_pair("renamed", "History/<id>-previous.json")),
                         [](const auto& info) { return std::string(info.param.first); });

}  // namespace
