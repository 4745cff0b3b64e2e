// The drive runs full while a backup publishes: the drive is a small tmpfs,
// and while the engine stands stopped at a step of publishing the test fills
// it to the last byte. Whatever the step, the run fails with a status that
// says so, the point it was publishing does not become current, the current
// point still passes a restore test, the staging folder is removed, and once
// there is room again the next backup succeeds.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "sim_drive.h"
#include "test_support.h"

namespace {

// Writes to path until the file system refuses with ENOSPC.
void fill(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  const std::string block(65536, 'x');
  std::size_t size = block.size();
  while (size > 0) {
    if (::write(fd, block.data(), size) < 0) {
      ASSERT_EQ(errno, ENOSPC) << std::strerror(errno);
      size /= 2;  // down to the last byte that fits
    }
  }
  ::close(fd);
}

constexpr const char* noSpace = "[Errno 28] No space left on device: '";
constexpr const char* copyFailed = "Writing verified Docs to USB failed (exit 1)";

struct FullCase {
  const char* step;    // where the drive runs full
  bool folderChanged;  // the folder changed too, not only the disk image
  // The run record's detail: the text before the path the drive ran full
  // on, and that path below the library, "<id>" standing for the run's id.
  const char* detail;
  const char* where;
};

// text with every "<id>" replaced by id.
std::string withId(std::string text, const std::string& id) {
  for (std::size_t at; (at = text.find("<id>")) != std::string::npos;) text.replace(at, 4, id);
  return text;
}

class DriveFull : public ::testing::TestWithParam<FullCase> {
 protected:
  void SetUp() override {
    if (!runningAsRoot()) GTEST_SKIP() << "mounting a tmpfs as the drive needs root";
    if (::mount("tmpfs", sim.drive.c_str(), "tmpfs", 0, "size=8m,mode=0755") != 0) {
      GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    }
    mounted = true;
    sim.trust();
    sim.addDocsAndVault();
  }
  void TearDown() override {
    if (mounted) ::umount2(sim.drive.c_str(), MNT_DETACH);
  }

  SimDrive sim;
  bool mounted = false;
};

TEST_P(DriveFull, FailsClearlyAndKeepsTheCurrentPoint) {
  const FullCase& full = GetParam();
  const std::string step = full.step;
  ASSERT_EQ(sim.engine({"run"}).status, 0) << sim.record().line();
  const JSON first = sim.current();
  const std::string docsText = full.folderChanged ? "alpha, changed" : "alpha";
  writeFile(sim.docs + "/a.txt", docsText);
  writeFile(sim.vault, readFile(sim.vault) + "more");

  ChildProcess run(sim.argv({"run"}), sim.engineEnvironment({{"HALVORN_SIM_STOP_AT", step}}));
  ASSERT_TRUE(run.waitUntilStopped()) << "the run never reached " << step;
  const std::string filler = sim.drive + "/filler";
  fill(filler);
  run.resume();
  const ProcessResult failed = run.finish();

  EXPECT_EQ(failed.status, 1) << failed.err;
  const JSON record = sim.record();
  const std::string id = text(record, "runID");
  EXPECT_EQ(text(record, "status"), "partial");
  EXPECT_EQ(text(record, "stage"), "Backup incomplete");
  // The failure names the whole path it ran full on. The tree copy's
  // failure carries what the copy tool said; which file of the folder it
  // was writing when the drive ran full follows the order the source folder
  // lists its entries in, so any of them will do.
  const std::string detail = text(record, "detail");
  const std::string path = sim.library + "/" + withId(full.where, id);
  if (full.detail == std::string(copyFailed)) {
    const std::string head = std::string(copyFailed) + ": halvorn-tree-copy: " + noSpace + path;
    const std::string tail = "'";
    EXPECT_EQ(detail.rfind(head, 0), 0u) << detail;
    EXPECT_TRUE(detail.size() > head.size() + tail.size() &&
                detail.compare(detail.size() - tail.size(), tail.size(), tail) == 0)
        << detail;
  } else {
    EXPECT_EQ(detail, std::string(full.detail) + path + "'");
  }
  EXPECT_EQ(text(record, "stagingCleanup"), "removed");
  for (const std::string& name : names(sim.state)) EXPECT_NE(name.rfind("stage-", 0), 0u) << name;
  EXPECT_EQ(sim.current(), first);
  if (step != "renamed" && step != "history") {
    EXPECT_FALSE(exists(sim.library + "/Points/" + id));
  }
  // What the run copied for its point went at its end, not at the next start.
  EXPECT_FALSE(exists(sim.library + "/Points/.pending-" + id));
  EXPECT_EQ(sim.engine({"audit"}).status, 0) << sim.record().line();

  // Room again: the next backup publishes both changes.
  removeTree(filler);
  ASSERT_EQ(sim.engine({"run"}).status, 0) << sim.record().line();
  EXPECT_EQ(text(sim.record(), "status"), "completed");
  const JSON newest = sim.current();
  EXPECT_EQ(readFile(sim.library + "/" + SimDrive::pathOf(newest, "Docs") + "/a.txt"), docsText);
  EXPECT_EQ(readFile(sim.library + "/" + SimDrive::pathOf(newest, "Vault")), readFile(sim.vault));
  EXPECT_EQ(sim.engine({"audit"}).status, 0) << sim.record().line();
}

// Full before the copies (the folder's tree copy, then the image's own
// copy), before the manifest, before "History" and before "CURRENT.json" is
// replaced.
INSTANTIATE_TEST_SUITE_P(
    AtEachWrite, DriveFull,
    ::testing::Values(FullCase{"pending", true, copyFailed, "Points/.pending-<id>/00 Docs/Docs/"},
                      FullCase{"pending", false, "Vault: [Errno 28] No space left on device: '",
                               "Points/.pending-<id>/01 Vault/Vault.img"},
                      FullCase{"publishing", true, noSpace, "Points/.pending-<id>/manifest.json"},
                      FullCase{"renamed", true, noSpace, "History/<id>-previous.json"},
                      FullCase{"history", true, noSpace, "CURRENT.json"}),
    [](const ::testing::TestParamInfo<FullCase>& info) {
      return std::string(info.param.step) + (info.param.folderChanged ? "" : "_ImageOnly");
    });

}  // namespace
