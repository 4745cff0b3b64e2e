// The engine killed (SIGKILL: a crash; what reaches the disk after a power
// loss is the durability-order test's concern) at every step of
// publishing, on the first backup of a drive and on a later one. Whatever the
// step, "CURRENT.json" names a complete point that passes a restore test (or
// is still absent), the dead run is recorded as interrupted, and the next
// backup succeeds, and the next run removes what the dead run left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <tuple>
#include <vector>

#include "sim_drive.h"
#include "test_support.h"

namespace {

// The steps of publishing, in the order they are reached.
const std::vector<std::string> steps = {"pending",  "copied",   "verified", "publishing",
                                        "manifest", "flushed",  "renamed",  "history",
                                        "current",  "published"};

bool reached(const std::string& step, const std::string& mark) {
  const auto at = [](const std::string& s) { return std::find(steps.begin(), steps.end(), s); };
  return at(step) >= at(mark);
}

class KilledWhilePublishing : public ::testing::TestWithParam<std::tuple<std::string, bool>> {
 protected:
  void SetUp() override {
    sim.trust();
    sim.addDocsAndVault();
  }
  SimDrive sim;
};

TEST_P(KilledWhilePublishing, LosesNoPointAndTheNextRunSucceeds) {
  const auto& [step, earlierPoint] = GetParam();
  std::string firstID;
  if (earlierPoint) {
    ASSERT_EQ(sim.engine({"run"}).status, 0);
    firstID = text(sim.record(), "runID");
    writeFile(sim.docs + "/a.txt", "alpha, changed");  // Docs is copied, Vault carried forward
  }

  const ProcessResult killed = sim.engine({"run"}, {{"HALVORN_SIM_KILL_AT", step}});
  ASSERT_EQ(killed.signal, SIGKILL)
      << "the run never reached " << step << ": " << killed.err << sim.record().line();
  const JSON leftover = sim.record();
  ASSERT_EQ(text(leftover, "status"), "running");
  const std::string killedID = text(leftover, "runID");
  const std::string points = sim.library + "/Points/";

  // "CURRENT.json" is replaced in one step, and names a point whose folder and
  // manifest are complete.
  const bool replaced = reached(step, "current");
  const std::string currentID = replaced ? killedID : firstID;
  if (currentID.empty()) {
    EXPECT_FALSE(exists(sim.library + "/CURRENT.json"));
  } else {
    const JSON current = sim.current();
    EXPECT_EQ(text(current, "runID"), currentID);
    EXPECT_EQ(current, JSON::parse(readFile(points + currentID + "/manifest.json")));
  }
  EXPECT_EQ(exists(points + ".pending-" + killedID), !reached(step, "renamed"));
  EXPECT_EQ(exists(points + killedID), reached(step, "renamed"));
  const auto stagingFolders = [&] {
    std::vector<std::string> found;
    for (const std::string& name : names(sim.state))
      if (name.rfind("stage-", 0) == 0) found.push_back(name);
    return found;
  };
  EXPECT_EQ(stagingFolders().size(), 1u)
      << "the dead run's staging folder stays until the next run";

  // A restore test verifies the current point, and records the dead run.
  const ProcessResult audit = sim.engine({"audit"});
  if (currentID.empty()) {
    EXPECT_EQ(audit.status, 1);
    EXPECT_EQ(text(sim.record(), "detail"),
              "The latest recovery point does not include Docs, Vault; run a backup before "
              "testing restoration");
  } else {
    EXPECT_EQ(audit.status, 0) << sim.record().line();
    EXPECT_EQ(text(sim.record(), "status"), "verified");
  }
  const JSON interrupted = JSON::parse(readFile(sim.state + "/history/" + killedID + ".json"));
  EXPECT_EQ(text(interrupted, "status"), "interrupted");
  EXPECT_EQ(text(interrupted, "stage"), "Previous attempt was interrupted");

  // The next backup publishes what the dead run did not, beside its leftovers.
  ASSERT_EQ(sim.engine({"run"}).status, 0) << sim.record().line();
  const JSON next = sim.record();
  EXPECT_EQ(text(next, "status"), replaced ? "unchanged" : "completed");
  const std::string newestID = replaced ? killedID : text(next, "runID");
  const JSON newest = sim.current();
  EXPECT_EQ(text(newest, "runID"), newestID);
  EXPECT_EQ(readFile(sim.library + "/" + SimDrive::pathOf(newest, "Docs") + "/a.txt"),
            earlierPoint ? "alpha, changed" : "alpha");
  EXPECT_EQ(readFile(sim.library + "/" + SimDrive::pathOf(newest, "Vault")), readFile(sim.vault));
  EXPECT_EQ(sim.engine({"audit"}).status, 0) << sim.record().line();
  // The next runs removed what the dead run left: its pending folder and its
  // staging folder. The list of recovery points holds a point the dead run
  // named but did not make current.
  EXPECT_FALSE(exists(points + ".pending-" + killedID));
  EXPECT_EQ(stagingFolders(), std::vector<std::string>{});
  const std::string log = readFile(sim.state + "/logs/" + text(next, "runID") + ".jsonl");
  EXPECT_EQ(log.find("Space check skipped"), std::string::npos) << log;
  const ProcessResult listed = sim.engine({"points"});
  ASSERT_EQ(listed.status, 0) << listed.out;
  const JSON answer = listed.answer();
  EXPECT_EQ(text(answer, "current"), newestID);
  std::vector<std::string> ids;
  for (const JSON& row : *answer.get("points")->arrayValue()) ids.push_back(text(row, "id"));
  std::vector<std::string> folders;
  for (const std::string& name : names(points))
    if (name[0] != '.') folders.push_back(name);
  EXPECT_EQ(ids, folders);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, KilledWhilePublishing,
                         ::testing::Combine(::testing::ValuesIn(steps), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, bool>>& info) {
                           return std::get<0>(info.param) +
                                  (std::get<1>(info.param) ? "_LaterRun" : "_FirstRun");
                         });

}  // namespace
