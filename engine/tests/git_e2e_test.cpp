// Git sources as a user meets them: halvorn-engine-sim with one encrypted
// external drive (a plain folder), a folder of mirrors whose origins are
// local bare repositories, HOME and the state folder in a temporary folder.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <ostream>

#include "foundation/json.h"
#include "git_fixtures.h"
#include "sim_drive.h"
#include "test_support.h"

namespace {

using GitFixtures::Origin;

// A mirror named like a tar option that runs a command at every checkpoint.
const std::string optionLike = "--checkpoint-action=exec=touch PWNED.git";

// Bytes that do not compress, so the archive is large enough for tar to
// reach its checkpoints.
std::string noise(std::size_t size) {
  std::string out(size, '\0');
  std::uint32_t state = 12345;
  for (char& c : out) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return out;
}

class GitEndToEnd : public ::testing::Test {
 protected:
  SimDrive sim;
  const TempDir& home = sim.home;
  const std::string& state = sim.state;
  const std::string& library = sim.library;
  std::string mirrors = home / "src/Code";
  std::string workingFolder = home / "cwd";
  std::map<std::string, std::unique_ptr<Origin>> origins;

  void SetUp() override {
    makeDirs(mirrors);
    makeDirs(workingFolder);
    for (const std::string& repo : {std::string("a.git"), std::string("-x.git"), optionLike}) {
      origins[repo] = std::make_unique<Origin>(home / ("origins/" + repo));
      origins[repo]->commit("README", repo + "\n");
      GitFixtures::mirror(origins[repo]->path(), mirrors + "/" + repo);
    }
    origins["a.git"]->commit("noise.bin", noise(400'000));
    sim.environment = GitFixtures::environment();
    sim.workingFolder = workingFolder;
    sim.trust();
    sim.addSource("Code", "git", mirrors);
  }

  ProcessResult engine(const std::vector<std::string>& args) const { return sim.engine(args); }
  JSON record() const { return sim.record(); }
  JSON current() const { return sim.current(); }
  JSON item() const { return *current().get("components")->get("Code"); }

  // The stages of the current run's log.
  std::vector<std::string> stages() const {
    std::vector<std::string> out;
    std::ifstream in(state + "/logs/" + text(record(), "runID") + ".jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(text(JSON::parse(line), "stage"));
    return out;
  }
  bool logged(const std::string& stage) const {
    const auto all = stages();
    return std::find(all.begin(), all.end(), stage) != all.end();
  }
};

TEST_F(GitEndToEnd, ArchivesVerifiesCarriesForwardAndArchivesAgainOnANewCommit) {
  ASSERT_EQ(engine({"run"}).status, 0) << record().line();
  EXPECT_EQ(text(record(), "status"), "completed");
  EXPECT_EQ(text(record(), "stagingCleanup"), "removed");
  const JSON first = item();
  const std::string path = text(first, "path");
  EXPECT_EQ(path, "Points/" + text(record(), "runID") + "/00 Code/Code.tar.gz");
  EXPECT_EQ(text(first, "kind"), "file");
  EXPECT_TRUE(exists(library + "/" + path));
  const JSON::Object* refs = first.get("refs")->object();
  ASSERT_TRUE(refs);
  EXPECT_EQ(refs->size(), 3u);
  EXPECT_TRUE(logged("Verifying restored " + optionLike));
  EXPECT_TRUE(logged("Verifying restored -x.git"));
  // The mirror named like an option was archived as a folder, never obeyed.
  EXPECT_FALSE(exists(workingFolder + "/PWNED.git"));
  EXPECT_FALSE(exists(mirrors + "/PWNED.git"));

  ASSERT_EQ(engine({"run"}).status, 0) << record().line();
  EXPECT_EQ(text(record(), "status"), "unchanged");
  EXPECT_EQ(text(record(), "detail"), "Existing recovery point verified; no changes");
  EXPECT_TRUE(logged("Updating a.git"));  // the origin is still asked
  EXPECT_FALSE(logged("Compressing Code on internal storage"));
  EXPECT_EQ(item(), first);

  ASSERT_EQ(engine({"audit"}).status, 0) << record().line();
  EXPECT_EQ(text(record(), "status"), "verified");
  EXPECT_TRUE(logged("Extracting Code recovery test"));
  EXPECT_EQ(text(record(), "stagingCleanup"), "removed");

  const std::string commit = origins["-x.git"]->commit("new", "new\n");
  ASSERT_EQ(engine({"run"}).status, 0) << record().line();
  EXPECT_EQ(text(record(), "status"), "completed");
  const JSON second = item();
  EXPECT_NE(text(second, "path"), path);
  EXPECT_EQ(text(*second.get("refs")->get("-x.git"), "head"), commit);
  EXPECT_EQ(*second.get("refs")->get("a.git"), *refs->find("a.git"));
  EXPECT_TRUE(exists(library + "/" + path));  // the older point keeps its archive
}

TEST_F(GitEndToEnd, AnUnreachableOriginFailsTheRunAndPublishesNothing) {
  const std::string origin = origins["a.git"]->path();
  ASSERT_EQ(::rename(origin.c_str(), (origin + ".moved").c_str()), 0);
  EXPECT_EQ(engine({"run"}).status, 1);
  const JSON failed = record();
  EXPECT_EQ(text(failed, "status"), "failed");
  const std::string failure = "Updating a.git failed (exit 128): fatal: ";
  EXPECT_EQ(text(failed, "detail").substr(0, failure.size()), failure);
  EXPECT_EQ(text(failed, "stagingCleanup"), "removed");
  EXPECT_FALSE(exists(library + "/CURRENT.json"));
}

}  // namespace
