// The state folder's file system runs full: the state folder is a small
// tmpfs. Whenever a run could write its first record, its final record lands
// too, naming the cause: a backup whose staged copy fills it, and a run whose
// file system another program fills while it works (the run set room aside
// for its end). A state folder that cannot take even that room fails the run
// at once: what fits of its final record is written, standard error ends
// with the folder and the cause, and no record says a run is still going.
// The next run finds no run left "running" to call interrupted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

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

  // Takes all room of the state folder's file system but bytes.
  void leave(long long bytes) const {
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(sim.state.c_str(), &fs), 0) << std::strerror(errno);
    const long long room = static_cast<long long>(fs.f_bavail) * fs.f_frsize - bytes;
    ASSERT_GT(room, 0);
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const int rc = ::posix_fallocate(fd, 0, room);
    ::close(fd);
    ASSERT_EQ(rc, 0) << std::strerror(rc);
    ASSERT_EQ(::statvfs(sim.state.c_str(), &fs), 0);
    ASSERT_EQ(static_cast<long long>(fs.f_bavail) * fs.f_frsize, bytes);
  }

  // The last line of a text.
  static std::string lastLine(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1);
  }

  // The folder source "Docs": a file, or only an empty folder, which takes
  // no room on a tmpfs, even when staged.
  void addDocs(bool withFile) const {
    makeDirs(sim.docs + "/sub");
    if (withFile) writeFile(sim.docs + "/a.txt", "alpha");
    sim.addSource("Docs", "folder", sim.docs);
  }

  // The reserve that a run keeps while it goes on is gone once it has ended.
  void expectNoReserve() const { EXPECT_FALSE(exists(sim.state + "/.final-record-reserve")); }

  SimDrive sim;
  std::string filler = sim.state + "/filler";
  bool mounted = false;
};

TEST_F(StateFull, AStagedCopyThatFillsItLeavesTheFinalRecordThatNamesTheCause) {
  const std::string big = sim.home / "src/Big";
  makeDirs(big);
  writeFile(big + "/big.bin", std::string(2 << 20, 'x'));  // twice the room
  sim.addSource("Big", "folder", big);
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
    EXPECT_TRUE(asideRemoved(sim.state));
    for (const std::string& name : names(sim.state)) {
      EXPECT_NE(name.rfind("stage-", 0), 0u) << name;
      EXPECT_NE(name.rfind(".removing-", 0), 0u) << name;
    }
    expectNoReserve();
  }
  // Each run has its one record; neither was taken for an interrupted run.
  const std::vector<std::string> history = names(sim.state + "/history");
  EXPECT_EQ(history.size(), 2u);
  for (const std::string& name : history)
    EXPECT_EQ(text(JSON::parse(readFile(sim.state + "/history/" + name)), "status"), "failed")
        << name;
}

// Another program takes the last byte while the backup copies its source
// (which frees nothing when it goes): the backup goes on, publishes, and its
// final record lands in the room it set aside at its start.
TEST_F(StateFull, FilledWhileARunWorksTheRunStillWritesItsEnd) {
  addDocs(false);
  ChildProcess run(sim.argv({"run"}), sim.engineEnvironment({{"HALVORN_SIM_STOP_AT", "command"}}));
  ASSERT_TRUE(run.waitUntilStopped()) << "the run never copied its folder";
  const std::string id = text(sim.record(), "runID");
  leave(0);
  run.resume();
  const ProcessResult ended = run.finish();
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(ended.err, "");
  const JSON record = sim.record();
  EXPECT_EQ(text(record, "runID"), id);
  EXPECT_EQ(text(record, "status"), "completed");
  EXPECT_TRUE(record.get("finished"));
  EXPECT_EQ(JSON::parse(readFile(sim.state + "/history/" + id + ".json")), record);
  EXPECT_EQ(lastLogged(id), std::make_pair(text(record, "stage"), text(record, "detail")));
  EXPECT_EQ(text(sim.current(), "runID"), id);
  expectNoReserve();
}

struct Room {
  const char* action;
  long long bytes;  // left free before the run
};
void PrintTo(const Room& room, std::ostream* out) {
  *out << room.action << " with " << room.bytes << " bytes free";
}

class NoRoomForTheRecord : public StateFull, public ::testing::WithParamInterface<Room> {};

// With 4 KiB free, the final record replaces "status.json" (and its history
// copy takes the last page); with nothing free, the previous run's record
// stays as it was. Either way nothing says a run is going, and standard
// error says why, last.
TEST_P(NoRoomForTheRecord, FailsAtOnceAndSaysSoLast) {
  const Room room = GetParam();
  addDocs(true);
  ASSERT_EQ(sim.engine({"run"}).status, 0) << sim.record().line();
  ASSERT_TRUE(asideRemoved(sim.state));  // nothing frees room behind the test's back
  const std::string before = readFile(sim.state + "/status.json");
  leave(room.bytes);

  const ProcessResult failed = sim.engine({room.action});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  const std::string cause =
      "Cannot write to the state folder '" + sim.state + "': [Errno 28] No space left on device";
  EXPECT_EQ(lastLine(failed.err), cause) << failed.err;
  const JSON record = sim.record();
  if (room.bytes == 0) {
    EXPECT_EQ(readFile(sim.state + "/status.json"), before);
  } else {
    EXPECT_EQ(text(record, "status"), "failed");
    EXPECT_EQ(text(record, "stage"), "Backup incomplete");
    EXPECT_EQ(text(record, "detail"), cause);
    EXPECT_TRUE(record.get("finished"));
    EXPECT_EQ(readFile(sim.state + "/history/" + text(record, "runID") + ".json"),
              readFile(sim.state + "/status.json"));
  }
  EXPECT_NE(text(record, "status"), "running");
  expectNoReserve();

  // With room again, the next run goes as usual.
  ASSERT_EQ(::unlink(filler.c_str()), 0);
  const ProcessResult next = sim.engine({room.action});
  EXPECT_EQ(next.status, 0) << next.err << sim.record().line();
  EXPECT_EQ(next.err, "");
  for (const std::string& name : names(sim.state + "/history"))
    EXPECT_NE(text(JSON::parse(readFile(sim.state + "/history/" + name)), "status"), "interrupted")
        << name;
}

INSTANTIATE_TEST_SUITE_P(RunAndAudit, NoRoomForTheRecord,
                         ::testing::Values(Room{"run", 4096}, Room{"run", 0}, Room{"audit", 4096},
                                           Room{"audit", 0}));

}  // namespace
