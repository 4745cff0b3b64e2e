/*
 * Runs BackupEngine on a test platform inside temporary folders and checks what is left behind:
 * exit code, status.json, its history copy, the event log, the locks and the drive. Tests that
 * need a failure at a known point throw it from the platform's onEncryptedLocal hook, which the
 * start of a run calls once the lock is held and before a drive is chosen. The staging cases skip
 * execute() and reach outcome() and finish() through the fixture, which the engine names as a
 * friend. Because execute() changes the process's file mask, the fixture saves and restores it.
 */
#include "backup/backup_engine.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "backup/engine_test_platform.h"
#include "backup/global_lock.h"
#include "durability_record.h"
#include "foundation/aside.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "test_support.h"

// Reaches the end of execute (outcome and finish) without a whole run.
class BackupEngineFrameTest : public ::testing::Test {
 protected:
  static constexpr const char* uuid = "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01";

  BackupEngineFrameTest() {
    makeDirs(drive, 0700);
    platform.lockFolder = dir / "lock";
    // execute() sets the mask to 077 for the whole process; each test starts from 022 so that no
    // mode depends on the test before it.
    previousMask = ::umask(022);
  }
  ~BackupEngineFrameTest() override { ::umask(previousMask); }

  // Friendship is not inherited, and TEST_F makes a class derived from this one, so tests reach
  // the engine's private members through these static helpers. As in execute(), outcome() comes
  // first because finish() may still change its code.
  static int conclude(BackupEngine& engine, std::exception_ptr failure) {
    return engine.finish(engine.outcome(failure));
  }
  static double started(const BackupEngine& engine) { return engine.record_.started(); }
  // Sets how execute removes the staging folder.
  static void removeStagingWith(
      BackupEngine& engine, std::function<void(const std::string&, const std::string&)> removal) {
    engine.removeStaging = std::move(removal);
  }

  // Settings with one trusted drive and one enabled folder source.
  JSON settings() const {
    return JSON::object(
        {{"drives", JSON::array({JSON::object({{"uuid", uuid}, {"name", "Backup A"}})})},
         {"sources",
          JSON::array({JSON::object(
              {{"name", "Documents"}, {"type", "folder"}, {"path", dir / "documents"}})})}});
  }

  std::unique_ptr<BackupEngine> makeEngine(JSON cfg) {
    return std::make_unique<BackupEngine>(std::move(cfg), state, platform);
  }

  JSON record(const std::string& name = "status.json") const {
    return Settings::readDocument(state + "/" + name);
  }

  std::vector<JSON> log(const BackupEngine& engine) const {
    std::vector<JSON> events;
    std::ifstream in(state + "/logs/" + engine.id() + ".jsonl");
    for (std::string line; std::getline(in, line);) events.push_back(JSON::parse(line));
    return events;
  }

  // One word for a missing key and a value that is not a text, so a failed comparison shows it
  // instead of following a null pointer.
  std::string text(const JSON& json, const char* key) const {
    const std::string* value = json.getString(key);
    return value ? *value : "<absent>";
  }

  // The end state of every run that got past the lock.
  void expectClosedRecord(const BackupEngine& engine) {
    const JSON final = record();
    // The record is the same in status.json, in the history folder and in memory once the run has
    // ended.
    EXPECT_EQ(final, record("history/" + engine.id() + ".json"));
    EXPECT_EQ(final, engine.status());
    EXPECT_TRUE(final.get("finished") && final.get("finished")->number().has_value());
    EXPECT_EQ(*final.get("canCancel"), JSON(false));
    const auto events = log(engine);
    ASSERT_GE(events.size(), 2u);
    // finish() logs the run's last stage and detail once more, so the last two lines match. A
    // failed staging removal changes the detail between them, so this check does not fit such a
    // run.
    const JSON& last = events.back();
    const JSON& before = events[events.size() - 2];
    EXPECT_EQ(text(last, "stage"), text(before, "stage"));
    EXPECT_EQ(text(last, "detail"), text(before, "detail"));
    EXPECT_EQ(text(last, "stage"), text(final, "stage"));
    EXPECT_FALSE(exists(state + "/cancel-" + engine.id()));
  }

  TempDir dir;
  std::string state = dir / "state";
  std::string drive = dir / "drive";
  TestPlatform platform;
  mode_t previousMask;
};

namespace {

TEST_F(BackupEngineFrameTest, CreationMakesTheRunIdAndRecordAndWritesNothing) {
  auto engine = makeEngine(settings());
  // A date and a time, then ten hex digits, as in "20260101T101010Z-0123456789"; two runs begun in
  // the same second differ only in the digits.
  EXPECT_TRUE(std::regex_match(engine->id(), std::regex("[0-9]{8}T[0-9]{6}Z-[0-9a-f]{10}")));
  EXPECT_NE(engine->id(), makeEngine(settings())->id());
  const JSON expected = JSON::object({{"runID", engine->id()},
                                      {"started", started(*engine)},
                                      {"status", "running"},
                                      {"stage", "Preparing"},
                                      {"detail", ""},
                                      {"components", JSON(JSON::Object{})},
                                      {"pid", static_cast<long long>(::getpid())},
                                      {"canCancel", true}});
  EXPECT_EQ(engine->status(), expected);
  // Even the state folder is missing: folders are made by execute(), not by the constructor.
  EXPECT_FALSE(exists(state));
}

TEST_F(BackupEngineFrameTest, EventsReplaceTheRecordAndAppendPrivateLogLines) {
  makeDirs(state + "/logs", 0700);
  ::umask(0);
  auto engine = makeEngine(settings());
  engine->context().event("Checking approved drive", "");
  engine->context().setComponent("Documents", "staged");
  // While this is set an event records the run as not cancellable, which the check of canCancel
  // below relies on.
  engine->context().guards.publishing = true;
  engine->context().event("Publishing recovery point",
                          "Finishing safely; cancellation is temporarily deferred");

  const JSON written = record();
  EXPECT_EQ(written, engine->status());
  EXPECT_EQ(text(written, "stage"), "Publishing recovery point");
  EXPECT_EQ(*written.get("canCancel"), JSON(false));
  EXPECT_EQ(*written.get("components"), JSON::object({{"Documents", "staged"}}));
  EXPECT_TRUE(written.get("updated")->number().has_value());
  // The mask is 0 in this test, so the mode has to come from the engine and not from the mask.
  EXPECT_EQ(fileMode(state + "/status.json"), 0600);

  const auto events = log(*engine);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].object()->size(), 3u);
  EXPECT_EQ(text(events[0], "stage"), "Checking approved drive");
  EXPECT_EQ(text(events[0], "detail"), "");
  // One time serves both: the log line's "time" equals the record's "updated".
  EXPECT_EQ(*events[1].get("time"), *written.get("updated"));
  EXPECT_EQ(fileMode(state + "/logs/" + engine->id() + ".jsonl"), 0600);
  const std::string raw = readFile(state + "/logs/" + engine->id() + ".jsonl");
  EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), 2);

  // A state folder that cannot take the files loses the event, nothing more.
  removeTree(state);
  engine->context().event("Still going", "");
  // The record in memory still moves on, although neither file could be written.
  EXPECT_EQ(text(engine->status(), "stage"), "Still going");
}

TEST_F(BackupEngineFrameTest, SetComponentReplacesAComponentsValueThatIsNoObject) {
  auto engine = makeEngine(settings());
  engine->context().setRecord("components", JSON::array({1}));
  engine->context().setComponent("Vault", "verified");
  EXPECT_EQ(*engine->status().get("components"), JSON::object({{"Vault", "verified"}}));
}

TEST_F(BackupEngineFrameTest, DescribeGivesTheUserTextOfEveryFailure) {
  // Operating-system errors show each form of the text: with a path, without one, and with the
  // source "Docs" in front.
  const std::vector<std::pair<std::exception_ptr, std::string>> cases = {
      {std::make_exception_ptr(EngineError("No source is enabled")), "No source is enabled"},
      {std::make_exception_ptr(RuntimeFailure("Copying timed out")), "Copying timed out"},
      {std::make_exception_ptr(Disconnected("Drive disconnected")), "Drive disconnected"},
      {std::make_exception_ptr(OSError(ENOENT, "/some/file")),
       "[Errno 2] No such file or directory: '/some/file'"},
      {std::make_exception_ptr(OSError(EACCES)), "[Errno 13] Permission denied"},
      {std::make_exception_ptr(OSError(ENOSPC, "/state/stage-x/00 Docs/a", "Docs")),
       "Docs: [Errno 28] No space left on device: '/state/stage-x/00 Docs/a'"},

      {std::make_exception_ptr(std::runtime_error("plain")), "plain"},
  };
  for (const auto& [failure, expected] : cases)
    EXPECT_EQ(BackupEngine::describe(failure), expected);
}

TEST_F(BackupEngineFrameTest, OutcomesMapToStatusEventAndExitCode) {
  struct Case {
    const char* name;
    std::function<void(RunContext&)> failure;  // thrown from inside the run's start
    int code;
    const char* status;
    const char* stage;
    const char* detail;
  };
  const std::vector<Case> cases = {
      {"cancelled", [](RunContext&) { throw Cancelled(); }, 130, "cancelled", "Backup cancelled",
       "Previously published recovery points are preserved"},
      {"skipped", [](RunContext&) { throw Disconnected("Approved drive is not mounted"); }, 69,
       "skipped", "Drive unavailable", "Approved drive is not mounted"},
      {"disconnected",
       [&](RunContext& e) {
         // A known mount is what separates "disconnected" from "skipped": the exception type and
         // the code 69 are the same in both cases.
         e.guards.mount = drive;
         throw Disconnected("Drive disconnected or replaced");
       },
       69, "disconnected", "Drive unavailable", "Drive disconnected or replaced"},
      {"busy", [](RunContext&) { throw Busy("The original backup is still running"); }, 75, "busy",
       "Backup already running", "The original backup is still running"},
      {"failed", [](RunContext&) { throw OSError(ENOSPC); }, 1, "failed", "Backup incomplete",
       "[Errno 28] No space left on device"},
      {"partial",
       [](RunContext& e) {
         // One component on record is enough to turn "failed" into "partial"; the code stays 1.
         e.setComponent("Documents", "staged");
         throw RuntimeFailure("Documents changed during backup or verification failed");
       },
       1, "partial", "Backup incomplete", "Documents changed during backup or verification failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = makeEngine(settings());
    platform.onEncryptedLocal = [&] { c.failure(engine->context()); };
    EXPECT_EQ(engine->execute(false), c.code);
    const JSON final = record();
    EXPECT_EQ(text(final, "status"), c.status);
    EXPECT_EQ(text(final, "stage"), c.stage);
    EXPECT_EQ(text(final, "detail"), c.detail);
    expectClosedRecord(*engine);
    EXPECT_TRUE(engine->context().runner.locks.empty());
    // A second acquire succeeds only if the run has let go of the lock, which is checked while the
    // engine still exists.
    EXPECT_TRUE(GlobalLock::tryAcquire(platform.lockFolder));
  }
}

TEST_F(BackupEngineFrameTest, AChildLeftBehindDoesNotKeepTheLockAfterTheRun) {
  auto engine = makeEngine(settings());
  // The child ignores SIGTERM and, with SIGKILL dropped, outlives the stop as
  // a child stuck in the kernel does; it inherited "global.lock".
  engine->context().runner.timings.stopping = {0.1, 0.01, 0.2, [](pid_t pid, int signal) {
                                                 // Answers 0 for SIGKILL without sending it, so the
                                                 // engine takes the signal as delivered and waits out
                                                 // its bound.
                                                 return signal == SIGKILL ? 0 : ::kill(pid, signal);
                                               }};
  const std::string pidFile = dir / "child";
  platform.onEncryptedLocal = [&] {
    // The shell ignores SIGTERM and never ends, so the command runs into its limit of 0.2 seconds;
    // the pid it wrote lets the test find it later.
    engine->context().command(
        {"/bin/sh", "-c",
         "trap '' TERM; echo $$ > '" + pidFile + "'; while :; do sleep 0.05; done"},
        "Stuck", 0.2);
  };
  EXPECT_EQ(engine->execute(false), 1);
  EXPECT_EQ(text(record(), "detail"), "Stuck timed out");
  const pid_t child = std::stoi(readFile(pidFile));
  EXPECT_EQ(::kill(child, 0), 0);  // still there
  // The child still has its inherited descriptor, so this works only because execute() took the
  // lock away from children as well.
  EXPECT_TRUE(GlobalLock::tryAcquire(platform.lockFolder));
  ::kill(-child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

// A tool that daemonises leaves its session, so stopping the tool's group
// never reaches the daemon, yet it inherited "global.lock". The run stops it
// (and what it started) when it ends, so the next run can take the lock.
TEST_F(BackupEngineFrameTest, ProcessesThatToolsLeaveRunningAreStoppedAtTheEnd) {
  // The first daemon ends on SIGTERM but has a child of its own; the second ignores SIGTERM and
  // can be ended only by SIGKILL.
  const struct {
    const char* daemon;  // the daemon's shell script; writes its pid first
    bool ignoresTerm;
  } cases[] = {
      {"echo $$ > \"$1\"; sleep 1000 & wait", false},
      {"trap '' TERM; echo $$ > \"$1\"; while :; do sleep 0.05; done", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.daemon);
    auto engine = makeEngine(settings());
    engine->context().runner.timings.stopping = {0.3, 0.01, 5.0, {}};
    // The file of the previous case has to go, or the tool's wait loop would see it filled and end
    // before the new daemon is up.
    const std::string pidFile = dir / "daemon";
    ::unlink(pidFile.c_str());
    // In the tool's shell $0 is the pid file and $1 the daemon's script; the inner shell gets them
    // the other way, with "daemon" as $0 and the pid file as $1, where the script writes its pid.
    platform.onEncryptedLocal = [&] {
      // The tool ends once its daemon, in a session of its own, is up.
      engine->context().command({"/bin/sh", "-c",
                                 "setsid /bin/sh -c \"$1\" daemon \"$0\" & "
                                 "while [ ! -s \"$0\" ]; do sleep 0.01; done",
                                 pidFile, c.daemon},
                                "Starting a daemon", 10);
      throw RuntimeFailure("stop here");
    };
    EXPECT_EQ(engine->execute(false), 1);
    const pid_t daemon = std::stoi(readFile(pidFile));
    // An ended process that nobody has reaped still answers signal 0, so this asks for the daemon
    // to be reaped too.
    const bool gone = ::kill(daemon, 0) != 0;
    if (!gone) ::kill(-daemon, SIGKILL);  // its whole session
    EXPECT_TRUE(gone) << "the daemon still runs";
    EXPECT_TRUE(GlobalLock::tryAcquire(platform.lockFolder)) << "the lock is still held";
    // Noted, with how many there were (the daemon's own children among them).
    std::string note = "<none>";
    for (const JSON& event : log(*engine))
      if (text(event, "stage") == "Stopping leftover processes") note = text(event, "detail");
    // The count depends on the moment: the second script starts a new sleep every 0.05 seconds, so
    // the pattern takes any number from 1.
    EXPECT_TRUE(std::regex_match(note, std::regex("Stopped [1-9][0-9]* process(es)? that tools "
                                                  "left running")))
        << note;
    // The note on leftovers goes to the log, but the record ends with the run's own failure.
    EXPECT_EQ(text(record(), "detail"), "stop here");
    expectClosedRecord(*engine);
  }
}

// Whatever path a run takes to write to the drive, what it writes there is
// durable: every rename is synced on both sides and every new file and
// folder is synced where it stays. Checked over whole runs: the first
// backup to a drive, and one that replaces the current point.
TEST_F(BackupEngineFrameTest, EverythingARunWritesToTheDriveIsMadeDurable) {
  platform.mounts[uuid] = drive;
  makeDirs(dir / "documents/sub", 0700);
  writeFile(dir / "documents/a.txt", "alpha");
  writeFile(dir / "documents/sub/b.txt", "beta");
  writeFile(dir / "vault.img", "image bytes");
  JSON cfg = settings();
  JSON sources = *cfg.get("sources");
  sources.push(JSON::object({{"name", "Vault"}, {"type", "image"}, {"path", dir / "vault.img"}}));
  cfg.set("sources", sources);
  for (const char* change : {"first", "second"}) {
    SCOPED_TRACE(change);
    // Both sources change in each pass, so the second run has a new point to publish over the
    // first.
    writeFile(dir / "documents/a.txt", change);
    writeFile(dir / "vault.img", change);
    DurabilityRecord record(drive);
    const DurabilityRecord::Tree before = record.tree();
    auto engine = makeEngine(cfg);
    ASSERT_EQ(engine->execute(false), 0) << text(this->record(), "detail");
    EXPECT_EQ(record.brokenRules(before, record.tree()), std::vector<std::string>{})
        << ::testing::PrintToString(record.calls);
  }
  // Two runs leave one former point: the first run's, replaced by the second.
  EXPECT_EQ(names(drive + "/Halvorn Backup/History").size(), 1u);
}

TEST_F(BackupEngineFrameTest, AFormerEditionJobEndsTheRunBusy) {
  platform.busy = true;
  auto engine = makeEngine(settings());
  // Asked for as a restore test: the check belongs to the start that both kinds of run share.
  EXPECT_EQ(engine->execute(true), 75);
  EXPECT_EQ(text(record(), "status"), "busy");
  EXPECT_EQ(text(record(), "detail"), "The original backup is still running");
}

TEST_F(BackupEngineFrameTest, ARunWhileTheLockIsHeldWritesNothing) {
  makeDirs(state, 0700);
  writeFile(state + "/status.json", "{\"status\": \"completed\"}\n");
  makeDirs(platform.lockFolder, 0700);
  // Held by this same process and kept in scope to the end, so the engine's own attempt is
  // refused.
  auto held = GlobalLock::tryAcquire(platform.lockFolder);
  ASSERT_TRUE(held);
  auto engine = makeEngine(settings());
  EXPECT_EQ(engine->execute(false), 75);
  EXPECT_EQ(readFile(state + "/status.json"), "{\"status\": \"completed\"}\n");
  EXPECT_FALSE(exists(state + "/history"));
  // execute() makes the logs folder before it asks for the lock, so only the run's own log file is
  // looked for.
  EXPECT_FALSE(exists(state + "/logs/" + engine->id() + ".jsonl"));
}

TEST_F(BackupEngineFrameTest, ALinkAsStateFolderOrAnUnopenableLockEndsWithOne) {
  makeDirs(dir / "real", 0700);
  // The state folder is itself a link here; the run must end before it writes through it, so the
  // folder behind it gets neither record nor logs.
  ASSERT_EQ(::symlink((dir / "real").c_str(), state.c_str()), 0);
  EXPECT_EQ(makeEngine(settings())->execute(false), 1);
  EXPECT_FALSE(exists(dir / "real/status.json"));
  EXPECT_FALSE(exists(dir / "real/logs"));
  ::unlink(state.c_str());

  writeFile(dir / "file", "");
  // A folder cannot be made below a plain file, so the lock attempt throws; that gives 1, not the
  // 75 of a lock held by another.
  platform.lockFolder = dir / "file/lock";
  EXPECT_EQ(makeEngine(settings())->execute(false), 1);
  EXPECT_FALSE(exists(state + "/status.json"));
}

TEST_F(BackupEngineFrameTest, StagingIsRemovedAndItsFailureRecorded) {
  struct Case {
    const char* name;
    std::exception_ptr failure;  // of the run
    std::exception_ptr cleanup;  // of the removal
    int code;
    const char* status;
    const char* stage;
  };
  const auto staged = std::make_exception_ptr(RuntimeFailure("Vault changed during verification"));
  const std::vector<Case> cases = {
      {"removed", nullptr, nullptr, 0, "completed", "Backup verified"},
      {"after success", nullptr, std::make_exception_ptr(OSError(EACCES)), 1, "partial",
       "Local cleanup incomplete"},
      {"after failure", staged,
       std::make_exception_ptr(RuntimeFailure("Invalid staging cleanup target")), 1, "failed",
       "Backup incomplete"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeDirs(state + "/logs", 0700);
    auto engine = makeEngine(settings());
    // No such folder is made: the removal is replaced below and only notes the paths it is given.
    engine->context().stage = state + "/stage-abcdefgh";
    std::vector<std::string> removed;
    removeStagingWith(*engine, [&](const std::string& path, const std::string& folder) {
      removed.push_back(path + " in " + folder);
      if (c.cleanup) std::rethrow_exception(c.cleanup);
    });
    engine->context().setRecord("status", "completed");
    engine->context().event("Backup verified", "New recovery point published");
    // With a null failure outcome() gives 0, and a throwing removal makes finish() turn that into
    // 1 and "partial". After a failed run the code is already 1, and status and stage stay as they
    // were.
    EXPECT_EQ(conclude(*engine, c.failure), c.code);
    EXPECT_EQ(removed, std::vector<std::string>{*engine->context().stage + " in " + state});
    const JSON final = record();
    EXPECT_EQ(text(final, "status"), c.status);
    EXPECT_EQ(text(final, "stage"), c.stage);
    if (!c.cleanup) {
      EXPECT_EQ(text(final, "stagingCleanup"), "removed");
      EXPECT_EQ(final.get("cleanupError"), nullptr);
      expectClosedRecord(*engine);
    }
  }
  // The texts of the cleanup error.
  auto engine = makeEngine(settings());
  engine->context().stage = state + "/stage-abcdefgh";
  removeStagingWith(*engine, [](const std::string&, const std::string&) { throw OSError(EACCES); });
  // A detail that is not a text counts as empty, so the cleanup text follows a bare "; ".
  engine->context().setRecord("detail", JSON(3));
  conclude(*engine, nullptr);
  EXPECT_EQ(text(record(), "cleanupError"), "Local cleanup incomplete: OSError (errno 13)");
  EXPECT_EQ(text(record(), "detail"), "; Local cleanup incomplete: OSError (errno 13)");
  engine = makeEngine(settings());
  engine->context().stage = state + "/stage-abcdefgh";
  removeStagingWith(*engine, [](const std::string&, const std::string&) {
    throw RuntimeFailure("Staging directory is not private");
  });
  conclude(*engine, std::make_exception_ptr(Cancelled()));
  EXPECT_EQ(text(record(), "cleanupError"), "Local cleanup incomplete: RuntimeError (errno None)");
  EXPECT_EQ(text(record(), "detail"),
            "Previously published recovery points are preserved; Local cleanup incomplete: "
            "RuntimeError (errno None)");
  // Only a success is lowered to "partial"; a cancelled run stays cancelled despite the failed
  // cleanup.
  EXPECT_EQ(text(record(), "status"), "cancelled");
}

TEST_F(BackupEngineFrameTest, ALeftoverRunningRecordGoesToHistoryAsInterrupted) {
  struct Case {
    const char* name;
    JSON leftover;
    const char* historyName;  // nullptr: nothing written
  };
  // The id names the history file, so one that is not a text or holds a path becomes "unknown";
  // "../settings" would otherwise end up as settings.json in the state folder.
  const std::vector<Case> cases = {
      {"running",
       JSON::object({{"runID", "20250101T000000Z-aaaaaaaaaa"},
                     {"status", "running"},
                     {"stage", "Copying Documents"},
                     {"pid", 1}}),
       "20250101T000000Z-aaaaaaaaaa"},
      {"no text id", JSON::object({{"runID", 7}, {"status", "running"}}), "unknown"},
      {"id that is a path", JSON::object({{"runID", "../settings"}, {"status", "running"}}),
       "unknown"},
      {"completed",
       JSON::object({{"runID", "20250101T000000Z-bbbbbbbbbb"}, {"status", "completed"}}), nullptr},
      {"not an object", JSON::array({"running"}), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    removeTree(state);
    makeDirs(state, 0700);
    Settings::atomicWrite(state + "/status.json", c.leftover);
    auto engine = makeEngine(settings());  // no drive: the run ends "skipped"
    EXPECT_EQ(engine->execute(false), 69);
    std::vector<std::string> names;
    if (DIR* history = ::opendir((state + "/history").c_str())) {
      while (dirent* e = ::readdir(history)) {
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      }
      ::closedir(history);
    }
    std::sort(names.begin(), names.end());
    if (!c.historyName) {
      // Nothing was moved, so the folder holds just the copy of this run's own record.
      EXPECT_EQ(names, std::vector<std::string>{engine->id() + ".json"});
      continue;
    }
    ASSERT_EQ(names.size(), 2u);
    const JSON interrupted = record(std::string("history/") + c.historyName + ".json");
    EXPECT_EQ(text(interrupted, "status"), "interrupted");
    EXPECT_EQ(text(interrupted, "stage"), "Previous attempt was interrupted");
    EXPECT_EQ(text(interrupted, "detail"), "No successful completion was recorded");
    EXPECT_TRUE(interrupted.get("finished")->number().has_value());
    EXPECT_EQ(*interrupted.get("canCancel"), JSON(false));
    // Only the file name is replaced; the record keeps the id it had, be it 7 or "../settings".
    EXPECT_EQ(*interrupted.get("runID"), *c.leftover.get("runID"));
  }
  EXPECT_FALSE(exists(state + "/settings.json"));
}

TEST_F(BackupEngineFrameTest, ALeftoverRecordThatCannotBeKeptFailsTheRun) {
  makeDirs(state, 0700);
  Settings::atomicWrite(
      state + "/status.json",
      JSON::object({{"runID", "20250101T000000Z-aaaaaaaaaa"}, {"status", "running"}}));
  // A plain file where the history folder belongs makes creating that folder fail with error 17.
  writeFile(state + "/history", "in the way");
  auto engine = makeEngine(settings());
  EXPECT_EQ(engine->execute(false), 1);
  EXPECT_EQ(text(record(), "status"), "failed");
  EXPECT_EQ(text(record(), "detail"), "[Errno 17] File exists: '" + state + "/history'");
  EXPECT_EQ(log(*engine).size(), 2u);  // only the closing event, twice
}

TEST_F(BackupEngineFrameTest, TheStartRecordsTheDriveAndRefusesLinkedLibraryFolders) {
  platform.mounts[uuid] = drive;
  // The source folder is never made, so the backup fails after its start has filled in the drive,
  // the library folder and the order.
  auto engine = makeEngine(settings());
  EXPECT_EQ(engine->execute(false), 1);  // the body of a backup is not part of the start
  ASSERT_TRUE(engine->context().guards.mount);
  EXPECT_EQ(*engine->context().guards.mount, drive);
  EXPECT_EQ(text(engine->context().guards.driveCfg, "uuid"), uuid);
  struct stat st;
  ASSERT_EQ(::stat(drive.c_str(), &st), 0);
  // The drive is known by the device and inode numbers of its mount path, not by the path alone.
  EXPECT_EQ(engine->context().guards.identity, (DriveIdentity{st.st_dev, st.st_ino}));
  EXPECT_EQ(engine->context().base, drive + "/Halvorn Backup");
  EXPECT_EQ(fileMode(engine->context().base), 0700);
  EXPECT_EQ(*record().get("order"), JSON::array({"Documents"}));
  EXPECT_EQ(text(record(), "stagingCleanup"), "removed");
  EXPECT_EQ(text(log(*engine).front(), "stage"), "Checking approved drive");

  const std::vector<std::pair<std::string, std::string>> links = {
      {"/Halvorn Backup/Points", "Backup subdirectory cannot be a link"},
      {"/Halvorn Backup/History", "Backup subdirectory cannot be a link"},
      // Selection already refuses a linked library folder when it adopts one.
      {"/Halvorn Backup", "The backup folder on this drive is a link; nothing was changed"},
  };
  for (const auto& [link, message] : links) {
    removeTree(drive + "/Halvorn Backup");
    makeDirs(drive + "/Halvorn Backup", 0700);
    // Removes the library folder just made in the third case, where the link takes its place; in
    // the first two there is nothing at this path yet.
    removeTree(drive + link);
    makeDirs(dir / "target", 0700);
    ASSERT_EQ(::symlink((dir / "target").c_str(), (drive + link).c_str()), 0);
    auto linked = makeEngine(settings());
    EXPECT_EQ(linked->execute(false), 1);
    EXPECT_EQ(text(record(), "detail"), message);
    EXPECT_EQ(text(record(), "status"), "failed");
  }
}

TEST_F(BackupEngineFrameTest, AnUnreadableCurrentManifestFailsTheRun) {
  platform.mounts[uuid] = drive;
  makeDirs(drive + "/Halvorn Backup", 0700);
  writeFile(drive + "/Halvorn Backup/CURRENT.json", "{not json");
  auto engine = makeEngine(settings());
  EXPECT_EQ(engine->execute(true), 1);
  EXPECT_EQ(text(record(), "status"), "failed");
  EXPECT_EQ(record().get("order"), nullptr);  // failed before the sources
  // Staging comes after the previous manifest in the start, so there is no folder to clear.
  EXPECT_FALSE(engine->context().stage);
}

TEST_F(BackupEngineFrameTest, NoEnabledSourceFailsAfterTheDriveWasChosen) {
  platform.mounts[uuid] = drive;
  JSON cfg = settings();
  cfg.set("sources", JSON::array());
  auto engine = makeEngine(cfg);
  EXPECT_EQ(engine->execute(false), 1);
  const JSON final = record();
  EXPECT_EQ(text(final, "status"), "failed");
  EXPECT_EQ(text(final, "stage"), "Backup incomplete");
  EXPECT_EQ(text(final, "detail"), "No source is enabled; there is nothing to back up");
  EXPECT_EQ(text(final, "stagingCleanup"), "removed");
  // The path stays set after the folder is gone, because finish() removes the folder but does not
  // clear the path.
  ASSERT_TRUE(engine->context().stage);
  EXPECT_FALSE(exists(*engine->context().stage));
  expectClosedRecord(*engine);
}

// Deleting a large staging folder can take long on some disks: the run only
// sets it aside, and the lock is free before anything of it is deleted.
TEST_F(BackupEngineFrameTest, TheStagingFolderIsSetAsideAndRemovedAfterTheLockIsReleased) {
  platform.mounts[uuid] = drive;
  JSON cfg = settings();
  cfg.set("sources", JSON::array());
  auto engine = makeEngine(cfg);
  // Made from the hook, after the lock is taken, so it is there when the start clears what stopped
  // runs left.
  platform.onEncryptedLocal = [&] { makeDirs(state + "/stage-killed00/sub", 0700); };
  EXPECT_EQ(engine->execute(false), 1);
  ASSERT_TRUE(engine->context().stage);
  EXPECT_FALSE(exists(*engine->context().stage));
  EXPECT_FALSE(exists(state + "/stage-killed00"));  // an earlier run's, set aside too
  EXPECT_EQ(text(record(), "stagingCleanup"), "removed");
  std::vector<std::string> aside;
  for (const std::string& name : names(state))
    if (Aside::isAsideName(name)) aside.push_back(name);
  // One from this run and one from the killed run's leftovers.
  EXPECT_EQ(aside.size(), 2u);
  EXPECT_TRUE(GlobalLock::tryAcquire(platform.lockFolder));

  // Does the work of the background remover, which the action starts and execute() does not.
  Aside::removeAll(state);
  EXPECT_FALSE(Aside::anyWaiting(state));
}

TEST_F(BackupEngineFrameTest, SelectionNeedsExactlyOneUsableDrive) {
  const char* other = "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A02";
  JSON cfg = settings();
  cfg.set("drives", JSON::array({JSON::object({{"uuid", uuid}}), JSON::object({{"uuid", other}})}));
  auto selectMessage = [&] {
    try {
      BackupEngine::select(cfg, platform);
      return std::string("selected");
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  EXPECT_EQ(selectMessage(), "No trusted drive is connected, unlocked, encrypted and writable");
  platform.mounts[other] = drive;
  // One of the two trusted drives is connected, and its own entry comes back, not the first in the
  // list.
  EXPECT_EQ(BackupEngine::select(cfg, platform).first, drive);
  EXPECT_EQ(text(BackupEngine::select(cfg, platform).second, "uuid"), other);
  platform.mounts[uuid] = dir / "second";
  EXPECT_EQ(selectMessage(), "More than one trusted drive is connected; connect one at a time");
  platform.mounts.erase(uuid);
  platform.onDrive = [&](const JSON& entry) {
    // Failing to read one drive ends the selection, even though the other is connected and would
    // do by itself.
    if (*entry.getString("uuid") == uuid) throw RuntimeFailure("Unable to read volume facts");
  };
  EXPECT_EQ(selectMessage(), "Unable to read volume facts");
}

TEST_F(BackupEngineFrameTest, EverythingTheRunWritesInTheStateFolderIsPrivate) {
  ::umask(0);
  // Wider than allowed on purpose: execute() has to narrow an existing state folder to 0700.
  makeDirs(state, 0755);
  Settings::atomicWrite(
      state + "/status.json",
      JSON::object({{"runID", "20250101T000000Z-aaaaaaaaaa"}, {"status", "running"}}));
  // Puts the lock file under the state folder as well, so the walk below covers it.
  platform.lockFolder = state + "/locks";
  platform.mounts[uuid] = drive;
  // The exit code is not looked at: the source folder does not exist, and the files written on the
  // way are what counts.
  makeEngine(settings())->execute(false);
  std::function<void(const std::string&)> walk = [&](const std::string& path) {
    struct stat st;
    // lstat does not follow links, so the walk stays inside the state folder.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    if (S_ISDIR(st.st_mode)) {
      EXPECT_EQ(st.st_mode & 07777, 0700u) << path;
      DIR* folder = ::opendir(path.c_str());
      while (dirent* e = ::readdir(folder)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") walk(path + "/" + name);
      }
      ::closedir(folder);
    } else {
      EXPECT_EQ(st.st_mode & 07777, 0600u) << path;
    }
  };
  walk(state);
  // Shows that the walk met the lock and the interrupted record and did not pass on an almost
  // empty folder.
  EXPECT_TRUE(exists(state + "/locks/global.lock"));
  EXPECT_TRUE(exists(state + "/history/20250101T000000Z-aaaaaaaaaa.json"));
}

}  // namespace
