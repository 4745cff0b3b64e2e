// BackupEngine: the one object of a backup run or a restore test.
//
// It carries the run's identity, keeps the run record (RunRecord:
// "status.json", the event log, the history copy), holds the run's guards
// (RunGuards: cancel requests and the chosen drive, checked by every long
// step), runs the run's child processes (ChildRunner), and frames the whole
// run in execute(): file-creation mask, state folder, "global.lock" (and,
// from the drive choice on, the drive's own lock), the room of the final
// record (RecordReserve), the run, the mapping of failures to final
// statuses and exit codes, removal of the staging folder, the final record
// and its history copy.
//
// One instance per process, made by the actions "run" and "audit". The run
// itself (its record, guards, events and child processes) lives on the
// thread that calls execute(); reading and checking go wider: files are
// hashed by a pool of threads (defaultThreads(), see WorkPool), and a
// second pass runs beside the first on a thread of its own (Beside: a tree
// read while its copy tool runs, the source read again while its staged copy
// is compared, a copy on the drive read while it is restored). Those threads
// touch none of the engine's members; they are stopped through their
// between-callbacks and their failures come back on the run's thread. The
// only asynchronous input is the cancel request (the "cancel-<run id>"
// marker in the state folder, or engineSignalCancel).
//
// Where the members are defined:
//   backup_engine.cpp      construction, execute, describe
//   run_record.cpp         the run record and its files (RunRecord)
//   run_guards.cpp         cancel requests and the drive's identity (RunGuards)
//   child_runner.cpp       the child-process runner (ChildRunner)
//   run_start.cpp          run, startRun, select (the shared start of every run),
//                          removeUnpublished
//   backup_run.cpp         backup (the body of a backup)
//   restore_run.cpp        restoreTest, restoreComponent, restoreVerifying,
//                          restoreFolder, restoreFile (the body of a restore
//                          test)
//   source_files.cpp       image, folder, artifact, onDrive, readsIntact,
//                          mismatch, directoryMatches, sourceStage, copyFile,
//                          commandBeside, stepBeside (disk-image and folder
//                          sources)
//   source_git.cpp         git, refs, restoreGit (Git mirror sources)
//   publish.cpp            publish, copyIntoPoint, spaceCheck
#pragma once

#include <sys/types.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backup/child_runner.h"
#include "backup/drive_lock.h"
#include "backup/manifest.h"
#include "backup/record_reserve.h"
#include "backup/run_guards.h"
#include "backup/run_observer.h"
#include "backup/run_record.h"
#include "foundation/beside.h"
#include "foundation/inventory.h"
#include "foundation/json.h"
#include "foundation/platform/platform.h"
#include "foundation/subprocess.h"

class LibraryFolder;

// What a source worker returns: the component's item record, and whether a
// new copy was staged (false: the previous item is carried forward).
struct WorkerResult {
  WorkerResult(JSON desc, bool changed, std::shared_ptr<const Files::Inventory> inventory = nullptr)
      : desc(std::move(desc)), changed(changed), inventory(std::move(inventory)) {}
  JSON desc;
  bool changed = false;
  // A folder item's inventory, held apart from desc (see Manifest).
  std::shared_ptr<const Files::Inventory> inventory;
};

// The working data the shared start of a run hands to its body.
struct RunStart {
  // "components" of the library's "CURRENT.json": component name to item
  // record (an empty object when there is no current point).
  JSON previous = JSON(JSON::Object{});
  // The inventories of those items, held apart (see Manifest).
  Manifest::Inventories inventories;
  // "CURRENT.json" as read (its inventories shared with inventories), kept
  // for its copy in "History" when a new point replaces it; absent when
  // there was none that could be read.
  std::optional<Manifest::Document> current;
  // The enabled source entries in configuration order, each with "_slug" added.
  std::vector<JSON> sources;
  // The "name" texts of the enabled sources in configuration order (entries
  // whose name is not a text are left out); also the record's "order".
  std::vector<std::string> order;
};

class BackupEngine {
  // First of the members: the guards are made from its id.
  RunRecord record_;

 public:
  // Makes the run record (its id, start and initial record, see RunRecord)
  // and takes the observer of every run. Writes nothing.
  BackupEngine(JSON cfg, std::string state, EnginePlatform& platform);
  BackupEngine(const BackupEngine&) = delete;
  BackupEngine& operator=(const BackupEngine&) = delete;

  // Runs one backup (audit false) or one restore test (audit true) from start
  // to end and returns the exit status (ExitStatus): success, failure,
  // driveUnavailable, busy or cancelled. Never throws.
  int execute(bool audit);

  // The user text of any failure: the message of an EngineError,
  // RuntimeFailure or Disconnected; the text of an operating-system error
  // ("[Errno n] <standard message>: '<path>'", after "<source>: " when it
  // names one; see OSError); otherwise the failure's own text.
  static std::string describe(std::exception_ptr error);

  // When the state folder could not take what the run had to write there
  // (the room set aside for its final record, a leftover record, or the
  // final record itself): "Cannot write to the state folder '<state>':
  // [Errno n] <standard message>". Absent otherwise.
  std::optional<std::string> stateFolderProblem() const;

  const std::string& id() const { return record_.id(); }
  // The run record.
  const JSON& status() const { return record_.json(); }

  // --- Record and events --------------------------------------------------

  // Sets a component's state ("staged", "unchanged", "verified") in
  // "components". Written to disk with the next event.
  void setComponent(const std::string& name, const std::string& state) {
    record_.setComponent(name, state);
  }
  // Sets a key of the run record (e.g. "order", "status", "restoredFiles",
  // "spaceWarning", "metadataNotices"). Written to disk with the next event.
  void setRecord(std::string_view key, JSON value) { record_.set(key, std::move(value)); }
  // Records one step: "stage", "detail", "updated" and "canCancel" (= not
  // publishing) in the record, "status.json" replaced, one line appended to
  // "logs/<run id>.jsonl". Never fails.
  void event(const std::string& stage, const std::string& detail) noexcept {
    record_.event(stage, detail, !guards.publishing);
  }

  // --- Guards ----------------------------------------------------------------

  // The run's guards: its cancel requests and its drive (see RunGuards).
  // Every long step calls guards.check(), the file primitives
  // guards.checker().
  RunGuards guards;

  // --- Child processes -----------------------------------------------------

  // The run's child processes (see ChildRunner): guards.check() before each
  // tool, guards.stillWanted() between polls; the run's events; the
  // observer's commandEnded; output files in the staging folder. Its locks
  // are "global.lock" while execute holds it and the drive's lock once the
  // run holds that; a child it left behind makes execute take both away
  // from it.
  ChildRunner runner;
  std::string command(const std::vector<std::string>& args, const std::string& stage,
                      double timeout, int workingFolder = -1) {
    return runner.command(args, stage, timeout, workingFolder);
  }
  // command() while job reads beside it: the tool is stopped as soon as the
  // job has failed, and the job's failure comes first, as if the job had run
  // to its end before the tool started; then the job is waited for with the
  // run's check. Cancellation stops both.
  void commandBeside(Beside& job, const std::vector<std::string>& args, const std::string& stage,
                     double timeout);
  // The same for any step that ends with the observer's commandEnded (a
  // tool, copyFile): the step is stopped at its next check once the job
  // has failed.
  void stepBeside(Beside& job, const std::function<void()>& step);
  using Command = ChildRunner::Command;
  void commandsInOrder(const std::vector<Command>& commands, std::size_t together,
                       const std::function<void(std::size_t, std::string)>& after) {
    runner.commandsInOrder(commands, together, after);
  }

  // --- The run (the shared start, then a backup or a restore test) ---------

  // The start, then backup() or restoreTest(). Throws the run's failures;
  // execute() maps them.
  void run(bool audit);
  // The shared start of every run: leftover "running" record to "history"
  // as "interrupted", the room of the final record (see RecordReserve; a
  // state folder that cannot give it fails the run, which then writes only
  // its final record), the failure of unreadable settings, former-edition
  // job (Busy), encrypted state folder,
  // event "Checking approved drive", select (mount, driveCfg), identity,
  // library folder (base), the drive's lock (driveLock; Busy "A backup or
  // another operation is using this drive" when another process holds it),
  // what stopped runs left, previous components, staging folder (stage),
  // enabled sources with "_slug", "order".
  RunStart startRun();
  // The drive of a run: the one connected trusted drive with a matching
  // trust marker, its former-edition library adopted. (mount path, entry).
  // With a UUID only the trusted drive of that UUID is considered (EngineError
  // "That drive is not trusted" when none is).
  static std::pair<std::string, JSON> select(const JSON& cfg, EnginePlatform& platform,
                                             const std::optional<std::string>& uuid = {});
  // The body of a backup after the start (sets the final "status").
  void backup(const RunStart& start);
  // The body of a restore test after the start (sets "status" "verified").
  void restoreTest(const RunStart& start);
  // One component of a restore test, the k-th of the test list: its copy on
  // the drive verified, restored into the staging folder and verified there.
  void restoreComponent(const RunStart& start, const std::string& name, std::size_t k);
  // Runs restore while the copy on the drive at path is read from the
  // device and compared (read) on a thread of its own; a copy that is gone
  // or differs stops restore and fails the test as if it had been read
  // before restore started. Quarantine differences become notices.
  void restoreVerifying(
      const std::string& path, const std::string& name,
      const std::function<Files::InventoryComparison(const Beside::Between&)>& read,
      const std::function<void()>& restore);
  // Its restore as a folder: the copy on the drive at path compared with
  // its inventory while it is restored as restored, then the restored copy.
  void restoreFolder(const Files::Inventory& inventory, const std::string& path,
                     const std::string& restored, const std::string& name);
  // Its restore as a single file (item's "sha256"): the copy on the drive
  // at path verified while it is copied into folder, the restored copy
  // checked and kept under "Restore Tests/<run id>" in the state folder.
  void restoreFile(const JSON& item, const std::string& path, const std::string& folder,
                   const std::string& name);

  // --- Source workers, publishing (each defined in its own unit) -----------

  WorkerResult image(const JSON& source, const JSON* previous);
  // previousInventory: the inventory of previous when it is held apart.
  WorkerResult folder(const JSON& source, const JSON* previous,
                      std::shared_ptr<const Files::Inventory> previousInventory = nullptr);
  WorkerResult git(const JSON& source, const JSON* previous);
  std::string artifact(const JSON& item);
  // The item's copy on the drive compared with the item, naming the first
  // difference (see DriveReads); inventory: the item's inventory when it is
  // held apart. An item that is no object, or an empty one, never matches
  // (and names no difference).
  Files::InventoryComparison onDrive(const JSON* item,
                                     std::shared_ptr<const Files::Inventory> inventory = nullptr);
  // Whether the item's copy on the drive is intact.
  bool valid(const JSON* item, std::shared_ptr<const Files::Inventory> inventory = nullptr) {
    return onDrive(item, std::move(inventory)).matches;
  }
  // The answer of read, a read of the item's copy at path on the drive; a
  // copy that is gone, wholly or in part (ENOENT, ENOTDIR), differs there
  // ("removed", DriveReads::gone) once the drive is known to be the same.
  // Other failures pass.
  Files::InventoryComparison readsIntact(const std::string& path,
                                         const std::function<Files::InventoryComparison()>& read);
  // The text of a failure (as "<name> backup verification failed") for a
  // copy (as "the copy on the drive") that does not match: the failure,
  // then ": <copy> differs at <key> (<difference>)", or for the copy itself
  // (key ".") ": <copy> is missing" or ": <copy> differs (<difference>)";
  // the failure alone when the comparison names no difference. With where
  // (the copy's path in the library, "Points/<id>/..."), the entry is named
  // by its path in the library: ": <copy> differs at <where>/<key>
  // (<difference>)", ": <copy> is missing: <where>", ": <copy> differs at
  // <where> (<difference>)".
  static std::string mismatch(const std::string& failure, const std::string& copy,
                              const Files::InventoryComparison& comparison,
                              const std::string& where = {});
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
  // inventories: those of the items held apart (see Manifest); replaced:
  // "CURRENT.json" as the run read it at its start (null: there was none),
  // written to "History" once the new point has its name.
  void publish(const std::vector<std::string>& names, JSON& items,
               const Manifest::Inventories& inventories = {},
               const Manifest::Document* replaced = nullptr);
  // One staged item of publish, the component name: copied into the pending
  // folder, verified there from the device, marked "verified", its "local"
  // replaced by its "path" in the new point; step tells the observer.
  void copyIntoPoint(const std::string& name, JSON& item, const LibraryFolder& pending,
                     const Manifest::Inventories& inventories,
                     const std::function<void(const char*)>& step);
  // Records a warning when the drive runs low on space (never fails): for
  // the library whose "CURRENT.json" has the runID current and whose current
  // point's manifest has the components given (see Retention::spaceSummary).
  void spaceCheck(const JSON& current, const JSON& components);

  // The path of a copy (an artifact) in the library folder, as failures
  // name it: "Points/<id>/...", so the point it belongs to can be found.
  std::string inLibrary(const std::string& path) const {
    return path.size() > base.size() ? path.substr(base.size() + 1) : std::string();
  }

  // The name in "Points" of the folder this run publishes its point from.
  std::string pendingPointName() const;

  // --- Fields ----------------------------------------------------------------

  JSON cfg;                          // the loaded settings
  std::string state;                 // the state folder
  EnginePlatform& platform;          // the platform services
  double start = 0;                  // creation time, seconds since 1970
  std::optional<std::string> stage;  // the run's staging folder
  std::string base;                  // the library folder on the drive
  // The drive's lock (see DriveLock), held from the drive choice to the end
  // of execute.
  std::optional<DriveLock> driveLock;
  // Why the settings could not be loaded (cfg is then empty): the run fails
  // with it once it holds the lock, so that its record says so.
  std::exception_ptr unreadableSettings;

  // What a test watches of the run (a copy of RunObserver::forEveryRun()
  // at the construction); halvorn-engine sets nothing in it.
  RunObserver observer;
  // How execute removes the staging folder (staging path, state folder): by
  // default it is vetted and set aside for the remover that the entry point
  // starts once the lock is released (Files::setStagingTreeAside).
  std::function<void(const std::string&, const std::string&)> removeStaging;

 private:
  friend class BackupEngineFrameTest;
  std::string stateFile(const std::string& name) const { return state + "/" + name; }
  // Asked between the polls of a running tool after guards.stillWanted(),
  // and by copyFile after its check (set by stepBeside); throws to stop the
  // step.
  std::function<void()> alsoWanted_;
  // The room of the final record, held from the start of the run until its
  // end is written.
  RecordReserve reserve_;
  // The error number of what the state folder could not take (see
  // stateFolderProblem); 0 when it took everything.
  int stateFolderErrno_ = 0;
  // Notes that the state folder cannot take what the run must write there
  // (error number): the run's writes are held for its final record.
  void stateFolderRefused(int number);
  // Stops every process the run's tools left running (a daemon that left
  // its session still holds "global.lock" through the descriptor it
  // inherited), with the runner's stopping bound, and notes it in the log
  // when there was one. execute calls it once the run has ended, before the
  // outcome is recorded, the staging folder removed and the lock released;
  // a process started after it (a detached remover of the staging folder)
  // is not touched. True when one outlived the bound: the lock is then taken
  // from it.
  bool stopLeftovers();
  // Removes the pending point of a run that failed, on the drive it chose
  // while that drive is still there, under the drive's lock. Never fails:
  // what stays is removed at the next run's start.
  void removeUnpublished();
  // The final status and event of the run's outcome; the exit code.
  int outcome(std::exception_ptr failure);
  // The end of every run past the lock: staging removal, cancel marker,
  // final event, record and its history copy; the exit code.
  int finish(int code);
};
