// The drive unplugged at each step of publishing (the run stands stopped at
// the step while the drive's folder is renamed away): the run ends
// "disconnected" with exit status 69 whatever it was doing, nothing is made
// where the drive was mounted, the drive keeps its current point, and once
// it is plugged in again the next backup succeeds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "sim_drive.h"
#include "test_support.h"

namespace {

class UnpluggedWhilePublishing : public ::testing::TestWithParam<std::string> {};

TEST_P(UnpluggedWhilePublishing, EndsDisconnectedAndKeepsTheCurrentPoint) {
  const std::string& step = GetParam();
  SimDrive sim;
  sim.trust();
  sim.addDocsAndVault();
  ASSERT_EQ(sim.engine({"run"}).status, 0);
  const std::string first = readFile(sim.library + "/CURRENT.json");
  writeFile(sim.docs + "/a.txt", "alpha, changed");

  ChildProcess run(sim.argv({"run"}), sim.engineEnvironment({{"HALVORN_SIM_STOP_AT", step}}));
  ASSERT_TRUE(run.waitUntilStopped()) << "the run never reached " << step;
  const std::string away = sim.home / "drives/unplugged";
  ASSERT_EQ(::rename(sim.drive.c_str(), away.c_str()), 0);
  run.resume();
  const ProcessResult ended = run.finish();

  EXPECT_EQ(ended.status, 69) << ended.err;
  const JSON record = sim.record();
  EXPECT_EQ(text(record, "status"), "disconnected");
  EXPECT_EQ(text(record, "stage"), "Drive unavailable");
  EXPECT_EQ(text(record, "detail").rfind("Drive disconnected", 0), 0u) << text(record, "detail");
  EXPECT_FALSE(exists(sim.drive)) << "a folder was made where the drive was mounted";

  const bool replaced = step == "current";
  ASSERT_EQ(::rename(away.c_str(), sim.drive.c_str()), 0);
  EXPECT_EQ(readFile(sim.library + "/CURRENT.json") == first, !replaced);
  EXPECT_EQ(sim.engine({"audit"}).status, 0) << sim.record().line();
  ASSERT_EQ(sim.engine({"run"}).status, 0) << sim.record().line();
  EXPECT_EQ(text(sim.record(), "status"), replaced ? "unchanged" : "completed");
  EXPECT_EQ(readFile(sim.library + "/" + SimDrive::pathOf(sim.current(), "Docs") + "/a.txt"),
            "alpha, changed");
}

INSTANTIATE_TEST_SUITE_P(EveryStep, UnpluggedWhilePublishing,
                         ::testing::Values("pending", "copied", "verified", "publishing",
                                           "manifest", "flushed", "renamed", "history", "current"));

}  // namespace
