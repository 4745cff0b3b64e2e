// A run that has chosen its drive, for tests of the source workers and
// publishing: a state folder with its staging folder, a drive folder with
// its library, and a platform whose answers the test sets.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "backup/backup_engine.h"
#include "backup/engine_test_platform.h"
#include "foundation/errors.h"
#include "foundation/json.h"
#include "test_support.h"

class RunTestPlatform : public TestPlatform {
 public:
  std::set<std::string> attached;            // disk images vaultMounted reports
  RunContext* run = nullptr;                 // the run, handed to onFlush
  std::function<void(RunContext&)> onFlush;  // runs as the flush is asked for
  int flushes = 0;
  // The flush's command for a mount; unset: one that succeeds at once.
  std::function<std::vector<std::string>(const std::string&)> flush;

  // The tree copy's command; unset: the test platform's.
  std::function<std::vector<std::string>(const std::string&, const std::string&)> copyTree;

  bool vaultMounted(const std::string& path) override { return attached.count(path) > 0; }
  std::vector<std::string> copyTreeCommand(const std::string& source,
                                           const std::string& destination) override {
    if (copyTree) return copyTree(source, destination);
    return TestPlatform::copyTreeCommand(source, destination);
  }
  std::vector<std::string> flushCommand(const std::string& mount) override {
    ++flushes;
    if (onFlush) onFlush(*run);
    if (flush) return flush(mount);
    return {"/bin/true"};
  }
};

class RunTest : public ::testing::Test {
 protected:
  RunTest() : engine(JSON(JSON::Object{}), dir.path() + "/state", platform) {
    platform.run = &run;
    makeDirs(run.state + "/logs", 0700);
    run.stage = run.state + "/stage-test0001";
    makeDirs(*run.stage, 0700);
    makeDirs(mount + "/Halvorn Backup", 0700);
    platform.lockFolder = dir.path();
    platform.mounts["DRIVE-A"] = mount;
    run.guards.driveCfg = JSON::object({{"uuid", "DRIVE-A"}, {"name", "A"}});
    run.guards.mount = mount;
    run.base = mount + "/Halvorn Backup";
  }

  // A source entry as the run hands it to a worker.
  static JSON source(const std::string& name, const std::string& type, const std::string& path,
                     const std::string& slug) {
    return JSON::object({{"name", name}, {"type", type}, {"path", path}, {"_slug", slug}});
  }

  // The (stage, detail) pairs of the run's log so far.
  std::vector<std::pair<std::string, std::string>> events() const {
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream in(run.state + "/logs/" + run.id() + ".jsonl");
    for (std::string line; std::getline(in, line);) {
      const JSON event = JSON::parse(line);
      out.emplace_back(*event.getString("stage"), *event.getString("detail"));
    }
    return out;
  }

  // The message of the RuntimeFailure or EngineError that action throws.
  static std::string failure(const std::function<void()>& action) {
    try {
      action();
    } catch (const RuntimeFailure& e) {
      return e.message;
    } catch (const EngineError& e) {
      return e.message;
    } catch (const std::exception& e) {
      return std::string("other: ") + e.what();
    }
    return "no failure";
  }

  TempDir dir;
  std::string mount = dir.path() + "/drive";
  RunTestPlatform platform;
  BackupEngine engine;
  RunContext& run = engine.context();  // what the parts under test are handed
};
