// Two runs at once: while one backup stands in the middle of publishing (the
// process stopped there, holding the global lock), a second backup and a
// restore test exit 75 without writing anything, and the first one then
// completes as if nothing had happened. Engines of two data folders, which
// share no global lock, meet at the drive's own lock alike.
#include <gtest/gtest.h>

#include <string>

#include "sim_drive.h"
#include "test_support.h"

namespace {

TEST(TwoRunsAtOnce, TheSecondExits75AndTheFirstCompletes) {
  SimDrive sim;
  sim.trust();
  sim.addDocsAndVault();
  ASSERT_EQ(sim.engine({"run"}).status, 0);
  const JSON first = sim.current();
  writeFile(sim.docs + "/a.txt", "alpha, changed");

  ChildProcess publishing(sim.argv({"run"}),
                          sim.engineEnvironment({{"HALVORN_SIM_STOP_AT", "publishing"}}));
  ASSERT_TRUE(publishing.waitUntilStopped());
  const std::string record = readFile(sim.state + "/status.json");
  const std::string id = text(JSON::parse(record), "runID");
  const std::string log = readFile(sim.state + "/logs/" + id + ".jsonl");
  const auto drive = names(sim.library + "/Points");
  const auto logs = names(sim.state + "/logs");

  for (const char* action : {"run", "audit"}) {
    const ProcessResult second = sim.engine({action});
    EXPECT_EQ(second.status, 75) << action << ": " << second.err;
    EXPECT_EQ(second.out, "");
  }
  EXPECT_EQ(readFile(sim.state + "/status.json"), record);
  EXPECT_EQ(readFile(sim.state + "/logs/" + id + ".jsonl"), log);
  EXPECT_EQ(names(sim.state + "/logs"), logs);
  EXPECT_FALSE(exists(sim.state + "/history/" + id + ".json"));
  EXPECT_EQ(names(sim.library + "/Points"), drive);
  EXPECT_EQ(sim.current(), first);

  publishing.resume();
  const ProcessResult ended = publishing.finish();
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(text(sim.record(), "status"), "completed");
  EXPECT_EQ(text(sim.current(), "runID"), id);
  EXPECT_EQ(sim.engine({"audit"}).status, 0) << sim.record().line();
}

// Two users, or one with another XDG_DATA_HOME: each engine has its own
// home, data folder (and so "global.lock") and state folder, with the same
// settings and the same drive. While the first backup stands between
// copying to the drive and publishing, the other folder's backup and restore
// test exit 75 and its prune is refused, leaving the first's pending point
// alone; the first then publishes a whole point. The pending point of a run
// that died before both is removed all the same.
TEST(TwoDataFoldersAtOnce, TheSecondIsRefusedAndTheFirstPublishesAWholePoint) {
  SimDrive sim;
  sim.trust();
  sim.addDocsAndVault();
  ASSERT_EQ(sim.engine({"run"}).status, 0);
  writeFile(sim.docs + "/a.txt", "alpha, changed");
  const std::string points = sim.library + "/Points/";
  const std::string dead = points + ".pending-20200101T000000Z-0123456789";
  makeDirs(dead + "/00 Docs/Docs");
  writeFile(dead + "/00 Docs/Docs/a.txt", "left by a run that died");

  TempDir other;
  const std::string otherState = other / "state";
  makeDirs(otherState);
  writeFile(otherState + "/settings.json", readFile(sim.state + "/settings.json"));
  const Environment otherFolders = {{"HOME", other.path()}, {"XDG_DATA_HOME", other / "data"}};
  const auto otherEngine = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv{HALVORN_ENGINE_SIM};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--state", otherState});
    return runProcess(argv, sim.engineEnvironment(otherFolders));
  };

  ChildProcess first(sim.argv({"run"}),
                     sim.engineEnvironment({{"HALVORN_SIM_STOP_AT", "verified"}}));
  ASSERT_TRUE(first.waitUntilStopped());
  const std::string id = text(sim.record(), "runID");
  const std::string pending = points + ".pending-" + id;
  EXPECT_FALSE(exists(dead));
  ASSERT_EQ(readFile(pending + "/00 Docs/Docs/a.txt"), "alpha, changed");
  const auto drive = names(points);

  for (const char* action : {"run", "audit"}) {
    const ProcessResult second = otherEngine({action});
    EXPECT_EQ(second.status, 75) << action << ": " << second.err;
    const JSON refused = JSON::parse(readFile(otherState + "/status.json"));
    EXPECT_EQ(text(refused, "status"), "busy") << action;
    EXPECT_EQ(text(refused, "stage"), "Backup already running") << action;
    EXPECT_EQ(text(refused, "detail"), "A backup or another operation is using this drive")
        << action;
  }
  const ProcessResult prune = otherEngine({"prune", "--keep", "1"});
  EXPECT_EQ(prune.status, 2) << prune.out;
  EXPECT_EQ(text(prune.answer(), "error"), "A backup or another operation is running");
  EXPECT_EQ(names(points), drive);
  EXPECT_EQ(readFile(pending + "/00 Docs/Docs/a.txt"), "alpha, changed");

  first.resume();
  const ProcessResult ended = first.finish();
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(text(sim.record(), "status"), "completed");
  const JSON current = sim.current();
  EXPECT_EQ(text(current, "runID"), id);
  EXPECT_EQ(readFile(sim.library + "/" + SimDrive::pathOf(current, "Docs") + "/a.txt"),
            "alpha, changed");
  EXPECT_EQ(otherEngine({"audit"}).status, 0) << readFile(otherState + "/status.json");
  EXPECT_EQ(text(JSON::parse(readFile(otherState + "/status.json")), "status"), "verified");
}

}  // namespace
