// A run that fails says which file stopped it and why, in the record the
// app shows: a copy tool ended by a signal names the signal, a copy tool's
// message about a path deeper than 4 KiB keeps its cause and both ends of
// the path, and a disk image attached while it was copied is named with
// what happened to it.
#include <gtest/gtest.h>

#include <string>

#include "sim_drive.h"
#include "test_support.h"

namespace {

class FailureMessages : public ::testing::Test {
 protected:
  void SetUp() override { sim.trust(); }

  // The detail of the record of a run that failed.
  std::string failedDetail(const ProcessResult& result) const {
    EXPECT_EQ(result.status, 1) << result.err;
    const JSON record = sim.record();
    EXPECT_EQ(text(record, "status"), "failed");
    return text(record, "detail");
  }

  SimDrive sim;
};

// The copy tool writes more than the file size limit lets it, and the
// system ends it with SIGXFSZ.
TEST_F(FailureMessages, AToolEndedByASignalNamesTheSignal) {
  makeDirs(sim.docs);
  writeFile(sim.docs + "/big.bin", std::string(1 << 20, 'x'));
  sim.addSource("Docs", "folder", sim.docs);
  std::string command = "ulimit -f 200 && exec";  // 100 KiB (512-byte blocks)
  for (const std::string& argument : sim.argv({"run"})) command += " '" + argument + "'";
  const ProcessResult result =
      runProcess({"/bin/sh", "-c", command}, sim.engineEnvironment(), sim.workingFolder);
  EXPECT_EQ(failedDetail(result), "Copying Docs failed (exit -25): killed by signal 25 (SIGXFSZ)");
}

// Folders in a chain of levels under a folder, each named name, made and
// removed from inside: no path of that length can be handed to the system.
class DeepFolders {
 public:
  DeepFolders(std::string top, std::string name, int levels)
      : top_(std::move(top)), name_(std::move(name)) {
    const ScopedWorkingFolder at(top_);
    for (; made_ < levels; ++made_)
      if (::mkdir(name_.c_str(), 0755) != 0 || ::chdir(name_.c_str()) != 0) break;
  }
  ~DeepFolders() {
    const ScopedWorkingFolder at(top_);
    int down = 0;
    while (down < made_ && ::chdir(name_.c_str()) == 0) ++down;
    for (; down > 0; --down) {
      if (::chdir("..") != 0) break;
      ::rmdir(name_.c_str());
    }
  }
  int made() const { return made_; }

 private:
  std::string top_;
  std::string name_;
  int made_ = 0;
};

// A folder 18 names of 250 bytes deep: the tree copy cannot reach its end.
TEST_F(FailureMessages, APathTooDeepKeepsTheCauseAndBothEndsOfThePath) {
  makeDirs(sim.docs);
  const DeepFolders deep(sim.docs, std::string(250, 'D'), 18);
  ASSERT_EQ(deep.made(), 18);
  sim.addSource("Docs", "folder", sim.docs);
  const std::string detail = failedDetail(sim.engine({"run"}));
  const std::string cause =
      "Copying Docs failed (exit 1): halvorn-tree-copy: [Errno 36] File name too long: '" +
      sim.docs + "/DDD";
  EXPECT_EQ(detail.rfind(cause, 0), 0u) << detail;
  EXPECT_NE(detail.find("\u2026"), std::string::npos) << detail;  // shortened in its middle
  EXPECT_EQ(detail.substr(detail.size() - 5), "DDDD'") << detail;
  EXPECT_LT(detail.size(), 300u) << detail;
  EXPECT_TRUE(asideRemoved(sim.state));
}

// The image is attached while its copy is checked.
TEST_F(FailureMessages, AnImageAttachedWhileCopiedSaysSoAndNamesIt) {
  sim.addDocsAndVault();
  sim.ok({"enable-source", "--name", "Docs", "--enabled", "false"});
  ChildProcess run(sim.argv({"run"}), sim.engineEnvironment({{"HALVORN_SIM_STOP_AT", "command"}}));
  ASSERT_TRUE(run.waitUntilStopped()) << "the run never copied the image";
  JSON volumes = JSON::parse(readFile(sim.volumesFile));
  volumes.set("attachedImages", JSON::array({sim.vault}));
  writeFile(sim.volumesFile, volumes.pretty());
  run.resume();
  EXPECT_EQ(failedDetail(run.finish()),
            "Vault changed during backup or copy verification failed: the disk image was "
            "attached while it was copied: '" +
                sim.vault + "'");
}

}  // namespace
