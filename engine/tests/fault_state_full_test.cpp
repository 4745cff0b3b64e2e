// The state folder's file system runs full while a backup stages its copy:
// the state folder is a small tmpfs that the source does not fit in. The run
// fails, and its final record lands all the same, naming the cause with the
// whole path: the staging folder is freed first and the record written again.
// The next run therefore finds no run left "running" to call interrupted.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "sim_drive.h"
#include "test_support.h"

namespace {

class StateFull : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!runningAsRoot()) GTEST_SKIP() << "mounting a tmpfs as the state folder needs root";
    makeDirs(sim.state);
    if (::mount("tmpfs", sim.state.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0) {
      GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    }
    mounted = true;
    sim.trust();
    makeDirs(big);
    writeFile(big + "/big.bin", std::string(2 << 20, 'x'));  // twice the room
    sim.addSource("Big", "folder", big);
  }
  void TearDown() override {
    if (mounted) ::umount2(sim.state.c_str(), MNT_DETACH);
  }

  // The (stage, detail) of the last line of a run's log.
  std::pair<std::string, std::string> lastLogged(const std::string& id) const {
    std::ifstream in(sim.state + "/logs/" + id + ".jsonl");
    std::string line, last;
    while (std::getline(in, line)) last = line;
    const JSON event = JSON::parse(last);
    return {text(event, "stage"), text(event, "detail")};
  }

  SimDrive sim;
  std::string big = sim.home / "src/Big";
  bool mounted = false;
};

TEST_F(StateFull, TheFinalRecordLandsAndNamesTheCause) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const ProcessResult failed = sim.engine({"run"});
    EXPECT_EQ(failed.status, 1) << failed.err;
    const JSON record = sim.record();
    const std::string id = text(record, "runID");
    EXPECT_EQ(text(record, "status"), "failed");
    EXPECT_EQ(text(record, "stage"), "Backup incomplete");
    const std::string detail = text(record, "detail");
    const std::string cause =
        "Copying Big failed (exit 1): halvorn-tree-copy: [Errno 28] No space "
        "left on device: '" +
        sim.state + "/stage-";
    EXPECT_EQ(detail.rfind(cause, 0), 0u) << detail;
    EXPECT_NE(detail.find("/00 Big/Big/"), std::string::npos) << detail;
    EXPECT_EQ(text(record, "stagingCleanup"), "removed");
    EXPECT_EQ(JSON::parse(readFile(sim.state + "/history/" + id + ".json")), record);
    EXPECT_EQ(lastLogged(id), std::make_pair(std::string("Backup incomplete"), detail));
    for (const std::string& name : names(sim.state)) {
      EXPECT_NE(name.rfind("stage-", 0), 0u) << name;
      EXPECT_NE(name.rfind(".removing-", 0), 0u) << name;
    }
  }
  // Each run has its one record; neither was taken for an interrupted run.
  const std::vector<std::string> history = names(sim.state + "/history");
  EXPECT_EQ(history.size(), 2u);
  for (const std::string& name : history)
    EXPECT_EQ(text(JSON::parse(readFile(sim.state + "/history/" + name)), "status"), "failed")
        << name;
}

}  // namespace
