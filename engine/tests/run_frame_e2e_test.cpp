// The frame of a run, driven through halvorn-engine-sim: the global lock, the
// outcome statuses and exit codes that need no source work, leftover records
// and the action "cancel".
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "backup/global_lock.h"
#include "foundation/settings.h"
#include "test_support.h"

namespace {

constexpr const char* driveUuid = "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01";

// Each test starts with one trusted drive in the settings, one folder source and a volumes file
// that lists no drive. A test that needs the drive connected rewrites that file with volumes
// before it calls engine.
class RunFrame : public ::testing::Test {
 protected:
  // The members are declared at the end of the class but are ready here: they are initialised
  // before the constructor body runs, state after work, from which it is built.
  RunFrame() {
    makeDirs(state, 0700);
    makeDirs(work / "documents");
    Settings::atomicWrite(
        state + "/settings.json",
        JSON::object(
            {{"drives", JSON::array({JSON::object({{"uuid", driveUuid}, {"name", "Backup A"}})})},
             {"sources",
              JSON::array({JSON::object(
                  {{"name", "Documents"}, {"type", "folder"}, {"path", work / "documents"}})})}}));
    volumes(false, false);
  }

  // The volumes file: the trusted drive connected or not, a former-edition job or not.
  void volumes(bool connected, bool formerEditionJob) {
    JSON list = JSON::array();
    if (connected) {
      makeDirs(work / "drive", 0700);
      list.push(JSON::object({{"uuid", driveUuid},
                              {"name", "Backup A"},
                              {"mount", work / "drive"},
                              {"device", "disk4s1"},
                              {"internal", false},
                              {"encrypted", true},
                              {"writable", true}}));
    }
    Settings::atomicWrite(
        work / "volumes.json",
        JSON::object({{"volumes", list}, {"formerEditionJob", formerEditionJob}}));
  }

  ProcessResult engine(std::vector<std::string> args) {
    args.insert(args.begin(), HALVORN_ENGINE_SIM);
    args.push_back("--state");
    args.push_back(state);
    return runProcess(
        args, {{"HOME", home.path()}, {"HALVORN_SIMULATED_VOLUMES", work / "volumes.json"}});
  }

  // The folder the engine derives from HOME for its lock; it has to match, or a lock taken by a
  // test would not be seen by the engine.
  std::string lockFolder() const { return home / ".local/share/Halvorn Backup"; }
  JSON status() const { return Settings::readDocument(state + "/status.json"); }
  // Gives a placeholder for a missing key or a value that is not a string, so a failed comparison
  // prints something readable instead of dereferencing null.
  std::string text(const JSON& json, const char* key) const {
    const std::string* value = json.getString(key);
    return value ? *value : "<absent>";
  }
  // Lists a folder in sorted order, as readdir promises none, without names that start with a dot.
  // A folder that cannot be opened gives an empty list, so an empty result does not prove that the
  // folder exists.
  std::vector<std::string> names(const std::string& folder) const {
    std::vector<std::string> found;
    if (DIR* listing = ::opendir(folder.c_str())) {
      while (dirent* e = ::readdir(listing)) {
        if (e->d_name[0] != '.') found.push_back(e->d_name);
      }
      ::closedir(listing);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  TempDir home;
  TempDir work;
  std::string state = work / "state";
};

TEST_F(RunFrame, ARunWhileAnotherProcessHoldsTheLockExits75AndWritesNothing) {
  // The drive is connected and no other job is reported, so the held lock is the one thing that
  // can stop the run.
  volumes(true, false);
  writeFile(state + "/status.json", "{\"status\": \"completed\"}\n", 0600);
  makeDirs(lockFolder(), 0700);
  auto held = GlobalLock::tryAcquire(lockFolder());
  ASSERT_TRUE(held);
  for (const char* action : {"run", "audit"}) {
    const ProcessResult result = engine({action});
    EXPECT_EQ(result.status, 75) << action << result.err;
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(readFile(state + "/status.json"), "{\"status\": \"completed\"}\n");
  EXPECT_TRUE(names(state + "/logs").empty());
  EXPECT_FALSE(exists(state + "/history"));
  EXPECT_FALSE(exists(work / "drive/Halvorn Backup"));
}

TEST_F(RunFrame, AFormerEditionJobEndsTheRunBusy) {
  volumes(true, true);
  const ProcessResult result = engine({"run"});
  // The same exit code as for a held lock, but this run got as far as writing a record, to
  // status.json and under its runID in the history.
  EXPECT_EQ(result.status, 75) << result.err;
  const JSON record = status();
  EXPECT_EQ(text(record, "status"), "busy");
  EXPECT_EQ(text(record, "stage"), "Backup already running");
  EXPECT_EQ(text(record, "detail"), "The original backup is still running");
  EXPECT_EQ(record, Settings::readDocument(state + "/history/" + text(record, "runID") + ".json"));
  EXPECT_FALSE(exists(work / "drive/Halvorn Backup"));
}

TEST_F(RunFrame, WithoutATrustedDriveTheRunIsSkipped) {
  for (const char* action : {"run", "audit"}) {
    const ProcessResult result = engine({action});
    EXPECT_EQ(result.status, 69) << action << result.err;
    const JSON record = status();
    EXPECT_EQ(text(record, "status"), "skipped");
    EXPECT_EQ(text(record, "stage"), "Drive unavailable");
    EXPECT_EQ(text(record, "detail"),
              "No trusted drive is connected, unlocked, encrypted and writable");
    EXPECT_EQ(*record.get("canCancel"), JSON(false));
    EXPECT_TRUE(record.get("pid")->isInt());
    EXPECT_EQ(record.get("stagingCleanup"), nullptr);  // no staging folder was made
    // The first event checks the drive; the closing one is logged twice.
    const std::string log = readFile(state + "/logs/" + text(record, "runID") + ".jsonl");
    std::vector<JSON> events;
    // Cuts the log at its newlines; end is the next newline and start the character after it. Text
    // after the last newline is not counted, so an event has to be a complete line.
    for (std::size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos;
         start = end + 1) {
      events.push_back(JSON::parse(log.substr(start, end - start)));
    }
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(text(events[0], "stage"), "Checking approved drive");
    // The time is taken from the event itself, so the comparison fixes the other values and proves
    // that the event has no further keys.
    EXPECT_EQ(events[1], JSON::object({{"time", *events[1].get("time")},
                                       {"stage", "Drive unavailable"},
                                       {"detail", text(record, "detail")}}));
    EXPECT_EQ(text(events[2], "stage"), "Drive unavailable");
  }
  EXPECT_EQ(names(state + "/history").size(), 2u);
  // Everything the runs wrote is private.
  EXPECT_EQ(fileMode(state + "/status.json"), 0600);
  EXPECT_EQ(fileMode(state + "/logs"), 0700);
  EXPECT_EQ(fileMode(state + "/history"), 0700);
  EXPECT_EQ(fileMode(lockFolder() + "/global.lock"), 0600);
}

TEST_F(RunFrame, ALeftoverRunningRecordBecomesInterruptedInHistory) {
  const JSON leftover = JSON::object({{"runID", "20250101T000000Z-aaaaaaaaaa"},
                                      {"status", "running"},
                                      {"stage", "Copying Documents"},
                                      {"detail", ""},
                                      {"pid", 999999}});
  Settings::atomicWrite(state + "/status.json", leftover);
  const ProcessResult result = engine({"run"});
  // No drive is connected, so the new run is skipped with 69, yet the leftover record has been
  // moved to the history all the same.
  EXPECT_EQ(result.status, 69) << result.err;
  const JSON interrupted =
      Settings::readDocument(state + "/history/20250101T000000Z-aaaaaaaaaa.json");
  EXPECT_EQ(text(interrupted, "status"), "interrupted");
  EXPECT_EQ(text(interrupted, "stage"), "Previous attempt was interrupted");
  EXPECT_EQ(text(interrupted, "detail"), "No successful completion was recorded");
  EXPECT_EQ(*interrupted.get("canCancel"), JSON(false));
  EXPECT_TRUE(interrupted.get("finished")->number().has_value());
  // The old pid is kept, while status, stage, detail, finished and canCancel are written anew.
  EXPECT_EQ(*interrupted.get("pid"), JSON(999999));
  // The new run's own record replaced "status.json".
  EXPECT_EQ(text(status(), "status"), "skipped");
  EXPECT_NE(text(status(), "runID"), "20250101T000000Z-aaaaaaaaaa");
}

TEST_F(RunFrame, WithNoEnabledSourceTheRunFailsAndCleansUp) {
  // The drive has to be connected; otherwise the run would end as skipped with 69 before the empty
  // source list matters.
  volumes(true, false);
  JSON settings = Settings::readDocument(state + "/settings.json");
  settings.set("sources", JSON::array());
  Settings::atomicWrite(state + "/settings.json", settings);
  for (const char* action : {"run", "audit"}) {
    const ProcessResult result = engine({action});
    EXPECT_EQ(result.status, 1) << action << result.err;
    const JSON record = status();
    EXPECT_EQ(text(record, "status"), "failed");
    EXPECT_EQ(text(record, "stage"), "Backup incomplete");
    EXPECT_EQ(text(record, "detail"), "No source is enabled; there is nothing to back up");
    // Unlike the skipped run, which has no stagingCleanup, this one made a staging folder and
    // reports its removal.
    EXPECT_EQ(text(record, "stagingCleanup"), "removed");
  }
  // No staging folder is left behind; the library folder was made private.
  for (const auto& name : names(state)) EXPECT_NE(name.rfind("stage-", 0), 0u) << name;
  // Nothing in the fixture creates this folder, so the run made it before it failed.
  EXPECT_EQ(fileMode(work / "drive/Halvorn Backup"), 0700);
}

TEST_F(RunFrame, CancelMarksOnlyTheRunningRunNamedByItsId) {
  const std::string id = "20250101T000000Z-aaaaaaaaaa";
  Settings::atomicWrite(state + "/status.json",
                        JSON::object({{"runID", id}, {"status", "running"}}));

  // The id must match the one in status.json; a request for another run fails and leaves no marker
  // behind.
  ProcessResult other = engine({"cancel", "--run-id", "20250101T000000Z-bbbbbbbbbb"});
  EXPECT_EQ(other.status, 1);
  EXPECT_FALSE(exists(state + "/cancel-20250101T000000Z-bbbbbbbbbb"));
  EXPECT_EQ(engine({"cancel"}).status, 1);

  ProcessResult marked = engine({"cancel", "--run-id=" + id});
  EXPECT_EQ(marked.status, 0) << marked.err;
  EXPECT_EQ(marked.out, "");
  // The marker is an empty file; the request is carried by its name, cancel- followed by the
  // runID.
  EXPECT_EQ(readFile(state + "/cancel-" + id), "");
  EXPECT_EQ(fileMode(state + "/cancel-" + id), 0600);

  // After the run has ended, nothing more is marked; the run's end removed
  // its own marker.
  ::unlink((state + "/cancel-" + id).c_str());
  const ProcessResult ended = engine({"run"});
  EXPECT_EQ(ended.status, 69);
  const std::string finished = text(status(), "runID");
  // This id does match status.json, so the refusal comes from the status, which is no longer
  // running.
  EXPECT_EQ(engine({"cancel", "--run-id", finished}).status, 1);
  EXPECT_FALSE(exists(state + "/cancel-" + finished));
}

}  // namespace
