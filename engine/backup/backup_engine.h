// BackupEngine: the one object of a backup run or a restore test.
//
// It carries the run's identity (run id, start time) and its drive, keeps the
// run record in memory and in the state folder ("status.json", at the end
// "history/<run id>.json"), appends the event log "logs/<run id>.jsonl",
// answers the cancellation and drive-identity checks that every long step
// calls, runs the run's child processes, and frames the whole run in
// execute(): file-creation mask, state folder, "global.lock", the run, the
// mapping of failures to final statuses and exit codes, removal of the staging
// folder, the final record and its history copy.
//
// One instance per process, made by the actions "run" and "audit". Single
// threaded; the only asynchronous input is the cancel request (the
// "cancel-<run id>" marker in the state folder, or engineSignalCancel).
//
// Where the members are defined:
//   backup_engine.cpp      construction, record, events, checks, execute, describe
//   child_runner.cpp       command, spawn (the child-process runner)
//   run_start.cpp          run, startRun, select (the shared start of every run)
//   backup_run.cpp         backup (the body of a backup)
//   restore_run.cpp        restoreTest (the body of a restore test)
//   source_files.cpp       image, folder, artifact, valid, directoryMatches,
//                          sourceStage, copyFile (disk-image and folder sources)
//   source_git.cpp         git, refs, restoreGit (Git mirror sources)
//   publish.cpp            publish, spaceCheck
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backup/manifest.h"
#include "foundation/inventory.h"
#include "foundation/json.h"
#include "foundation/platform.h"
#include "foundation/subprocess.h"

class LibraryFolder;

// What a source worker returns: the component's item record, and whether a
// new copy was staged (false: the previous item is carried forward).
struct WorkerResult {
  WorkerResult(JSON desc, bool changed,
               std::shared_ptr<const Files::Inventory> inventory = nullptr)
      : desc(std::move(desc)), changed(changed), inventory(std::move(inventory)) {}
  JSON desc;
  bool changed = false;
  // A folder item's inventory, held apart from desc (see Manifest).
  std::shared_ptr<const Files::Inventory> inventory;
};

// The stat identity of the chosen drive's mount path, taken at selection.
struct DriveIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const DriveIdentity&) const = default;
};

// The working data the shared start of a run hands to its body.
struct RunStart {
  // "components" of the library's "CURRENT.json": component name to item
  // record (an empty object when there is no current point).
  JSON previous = JSON(JSON::Object{});
  // The inventories of those items, held apart (see Manifest).
  Manifest::Inventories inventories;
  // The enabled source entries in configuration order, each with "_slug" added.
  std::vector<JSON> sources;
  // The "name" texts of the enabled sources in configuration order (entries
  // whose name is not a text are left out); also the record's "order".
  std::vector<std::string> order;
};

class BackupEngine {
 public:
  // The runner's waiting times, in seconds. The defaults are the engine's;
  // tests shorten them.
  struct RunnerTimings {
    double heartbeat = 5.0;   // at least this long between heartbeat events
    double maxPause = 0.150;  // longest pause between asks while a child runs
    // Stopping a child: SIGTERM, 5 s grace, SIGKILL, 10 s to be reaped.
    Subprocess::Stopping stopping{5.0, 0.05, 10.0, {}};
  };

  // Makes the run id (UTC "yyyyMMdd'T'HHmmss'Z-'" + 10 random hex digits),
  // start and the initial record {"runID", "started", "status": "running",
  // "stage": "Preparing", "detail": "", "components": {}, "pid",
  // "canCancel": true}. Writes nothing.
  BackupEngine(JSON cfg, std::string state, EnginePlatform& platform);
  BackupEngine(const BackupEngine&) = delete;
  BackupEngine& operator=(const BackupEngine&) = delete;

  // Runs one backup (audit false) or one restore test (audit true) from start
  // to end and returns the exit status: 0, 1, 69, 75 or 130. Never throws.
  int execute(bool audit);

  // The user text of any failure: the message of an EngineError,
  // RuntimeFailure or Disconnected; "[Errno n] <standard message>" for an
  // operating-system error; otherwise the failure's own text.
  static std::string describe(std::exception_ptr error);

  const std::string& id() const { return id_; }
  // The run record.
  const JSON& status() const { return status_; }

  // --- Record and events --------------------------------------------------

  // Sets a component's state ("staged", "unchanged", "verified") in
  // "components". Written to disk with the next event.
  void setComponent(const std::string& name, const std::string& state);
  // Sets a key of the run record (e.g. "order", "status", "restoredFiles",
  // "spaceWarning", "metadataNotices"). Written to disk with the next event.
  void setRecord(std::string_view key, JSON value);
  // Records one step: "stage", "detail", "updated" and "canCancel" (= not
  // publishing) in the record, "status.json" replaced, one line appended to
  // "logs/<run id>.jsonl". Never fails.
  void event(const std::string& stage, const std::string& detail) noexcept;

  // --- Checks --------------------------------------------------------------

  // The check of every long step: nothing while publishing; Cancelled when
  // cancelled, engineSignalCancel or the run's cancel marker; then
  // checkIdentity when a mount is set.
  void check();
  // Disconnected "Drive disconnected" / "Drive disconnected or replaced" when
  // the mount path no longer has the recorded device and inode.
  void checkIdentity();
  // checkIdentity, then the platform's drive(driveCfg) must still be mount;
  // else Disconnected "Drive mount changed". Runs while publishing too.
  void verifyDrive();
  // The callback for the file primitives, which call it before every entry
  // and between reads: check() with its two stat calls (cancel marker, drive
  // identity) made at most once per checkInterval, the in-process flags on
  // every call. A cancel or an unplugged drive is still seen within a few
  // milliseconds; the stats no longer cost more than the reads between them.
  std::function<void()> checker() {
    return [this] { checkSoon(); };
  }
  void checkSoon();
  std::chrono::steady_clock::duration checkInterval = std::chrono::milliseconds(5);
  // True when a cancel request is pending (flag, signal or marker); ignores
  // publishing. The runner's wait loop and check() use it.
  bool cancelRequested() const;

  // --- Child processes -----------------------------------------------------

  // Runs one tool (absolute path first) under a stage text and a time limit
  // in seconds; returns its standard output and standard error together.
  // Fails with Cancelled, Disconnected, RuntimeFailure "<stage> timed out" or
  // "<stage> failed (exit <code>)", or OSError. "/usr/bin/git" gets
  // "-c gc.auto=0 -c maintenance.auto=false" inserted after it.
  std::string command(const std::vector<std::string>& args, const std::string& stage,
                      double timeout);
  // Starts a child leading a new session and process group: stdin /dev/null,
  // stdout and stderr on output, "global.lock" (when held) inherited as
  // descriptor 3, every other descriptor closed. OSError on failure.
  Subprocess spawn(const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& environment, int output);
  // One tool for commandsInOrder.
  struct Command {
    std::vector<std::string> args;
    std::string stage;
    double timeout;
  };
  // command() for each tool of the list, up to together of them running at
  // once, started in list order. Each is waited for in list order as
  // command() waits (check, its stage's event, heartbeats, its time limit
  // counted from its start) and after(index, output) runs as its turn ends,
  // so the events and the first failure are those of the tools run one after
  // another with after between. A failure stops every tool still running.
  void commandsInOrder(const std::vector<Command>& commands, std::size_t together,
                       const std::function<void(std::size_t, std::string)>& after);
  RunnerTimings runnerTimings;
  // Set when a stopped child outlived the stop's hard deadline (stuck in the
  // kernel): execute then takes "global.lock" away from it as it ends.
  bool childLeftBehind = false;

  // --- The run (the shared start, then a backup or a restore test) ---------

  // The start, then backup() or restoreTest(). Throws the run's failures;
  // execute() maps them.
  void run(bool audit);
  // The shared start of every run: leftover "running" record to "history"
  // as "interrupted", former-edition job (Busy), encrypted state folder,
  // event "Checking approved drive", select (mount, driveCfg), identity,
  // library folder (base), previous components, staging folder (stage),
  // enabled sources with "_slug", "order".
  RunStart startRun();
  // The drive of a run: the one connected trusted drive with a matching
  // trust marker, its former-edition library adopted. (mount path, entry).
  static std::pair<std::string, JSON> select(const JSON& cfg, EnginePlatform& platform);
  // The body of a backup after the start (sets the final "status").
  void backup(const RunStart& start);
  // The body of a restore test after the start (sets "status" "verified").
  void restoreTest(const RunStart& start);

  // --- Source workers, publishing (each defined in its own unit) -----------

  WorkerResult image(const JSON& source, const JSON* previous);
  // previousInventory: the inventory of previous when it is held apart.
  WorkerResult folder(const JSON& source, const JSON* previous,
                      std::shared_ptr<const Files::Inventory> previousInventory = nullptr);
  WorkerResult git(const JSON& source, const JSON* previous);
  std::string artifact(const JSON& item);
  // Whether the item's copy on the drive is intact; inventory: the item's
  // inventory when it is held apart.
  bool valid(const JSON* item, std::shared_ptr<const Files::Inventory> inventory = nullptr);
  // Whether two inventories compared alike; quarantine differences become a
  // metadata notice under label.
  bool directoryMatches(const Files::InventoryComparison& comparison, const std::string& label);
  std::string sourceStage(const JSON& source);
  // Files::sparseCopy of source into the new file name in the open folder
  // into, with progress events under the stage text; sourceDigest as there.
  void copyFile(const std::string& source, const LibraryFolder& into, const std::string& name,
                const std::string& stage, std::string* sourceDigest = nullptr);
  JSON refs(const std::string& repository);
  void restoreGit(const std::string& archive, const std::string& target, const JSON& expected,
                  const std::string& name);
  // inventories: those of the items held apart (see Manifest).
  void publish(const std::vector<std::string>& names, JSON& items,
               const Manifest::Inventories& inventories = {});
  void spaceCheck();

  // --- Fields ----------------------------------------------------------------

  JSON cfg;                  // the loaded settings
  std::string state;         // the state folder
  EnginePlatform& platform;  // the platform services
  double start = 0;          // creation time, seconds since 1970
  bool cancelled = false;    // a cancel request made inside the process
  // True from the start of publishing until it completed (and for the rest
  // of the run when publishing failed); defers cancellation.
  bool publishing = false;
  std::optional<std::string> mount;       // the chosen drive's mount path
  std::optional<DriveIdentity> identity;  // its device and inode at selection
  JSON driveCfg = JSON(JSON::Object{});   // the chosen trusted-drive entry
  std::optional<std::string> stage;       // the run's staging folder
  std::string base;                       // the library folder on the drive
  int lockFD = -1;                        // "global.lock" while execute holds it

  // Observers for tests; halvorn-engine sets none of them.
  std::function<void(BackupEngine&)> hookBeforePublish;
  std::function<void(BackupEngine&)> hookStartImage;
  std::function<void(BackupEngine&, const std::string& stage)> hookAfterCommand;
  // Called as publishing reaches each of its steps, in this order:
  // "pending" (the pending folder exists), per copied item "copied" and
  // "verified", "publishing" (cancellation deferred), "manifest" (written
  // into the pending folder), "flushed", "renamed" (the point has its final
  // name), "history" (the replaced "CURRENT.json" kept), "current" (the new
  // "CURRENT.json" written) and "published" (flushed, drive confirmed).
  std::function<void(BackupEngine&, const std::string& step)> hookPublishStep;
  // Called at the end of the construction of every BackupEngine of this
  // process, so that a test build of the engine can set the observers above.
  // Only halvorn-engine-sim sets it, and only when asked to by its
  // environment; halvorn-engine never does.
  static inline std::function<void(BackupEngine&)> hookCreated;
  // How execute removes the staging folder (staging path, state folder).
  std::function<void(const std::string&, const std::string&)> removeStaging;

 private:
  friend class BackupEngineFrameTest;
  std::string stateFile(const std::string& name) const { return state + "/" + name; }
  std::string cancelMarker() const;
  // Stops a running child of command(), noting a child left behind.
  void stopChild(Subprocess& child);
  struct Running;
  // command()'s start of a tool, and its wait for the end.
  Running launch(const std::vector<std::string>& args);
  std::string await(Running& running, const std::string& stage, double timeout);
  void appendLog(const std::string& stage, const std::string& detail, double time) noexcept;
  // The final status and event of the run's outcome; the exit code.
  int outcome(std::exception_ptr failure);
  // The end of every run past the lock: staging removal, cancel marker,
  // final event, record and its history copy; the exit code.
  int finish(int code);

  std::string id_;
  JSON status_;
  std::chrono::steady_clock::time_point lastCheck_;  // of the last check() that passed
};

// Seconds since 1970 as a floating-point number.
double engineNow();
