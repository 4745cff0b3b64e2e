// Two runs at once: while one backup stands in the middle of publishing (the
// process stopped there, holding the global lock), a second backup and a
// restore test exit 75 without writing anything, and the first one then
// completes as if nothing had happened.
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

}  // namespace
