// BackupEngine: the frame of one backup run or restore test.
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
// The frame hands the run's work to parts over a narrow context
// (RunContext: settings, state folder, platform, guards, runner, observer,
// staging and library folders, the record's events): BackupRun and
// RestoreRun, the bodies of a backup and a restore test; ImageCopy,
// FolderCopy and GitCopy, the copy of each kind of source; DriveCopies, the
// items' copies on the drive; Publisher, the new recovery point.
//
// Where the members are defined:
//   backup_engine.cpp      construction, execute, describe, the end of a run
//   run_start.cpp          run, startRun, select (the shared start of every run),
//                          removeUnpublished
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "backup/child_runner.h"
#include "backup/drive_lock.h"
#include "backup/record_reserve.h"
#include "backup/run_context.h"
#include "backup/run_guards.h"
#include "backup/run_record.h"
#include "backup/run_start.h"
#include "foundation/json.h"
#include "foundation/platform/platform.h"

class BackupEngine {
 public:
  // Makes the run record (its id, start and initial record, see RunRecord)
  // and takes the observer of every run. Writes nothing. unreadableSettings:
  // why the settings could not be loaded (cfg is then empty); the run fails
  // with it once it holds the lock, so that its record says so.
  BackupEngine(JSON cfg, std::string state, EnginePlatform& platform,
               std::exception_ptr unreadableSettings = nullptr);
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

  // The drive of a run: the one connected trusted drive with a matching
  // trust marker, its former-edition library adopted. (mount path, entry).
  // With a UUID only the trusted drive of that UUID is considered (EngineError
  // "That drive is not trusted" when none is).
  static std::pair<std::string, JSON> select(const JSON& cfg, EnginePlatform& platform,
                                             const std::optional<std::string>& uuid = {});

  // What the parts of the run are handed (see RunContext); tests of a part
  // set up their run through it.
  RunContext& context() { return run_; }

 private:
  friend class BackupEngineFrameTest;

  // First of the members: the guards are made from its id.
  RunRecord record_;
  JSON cfg;                  // the loaded settings
  std::string state;         // the state folder
  EnginePlatform& platform;  // the platform services
  // The run's guards: its cancel requests and its drive (see RunGuards).
  RunGuards guards;
  // The parts' view of the run; made before the runner, which it hooks.
  RunContext run_;
  // The run's child processes (see ChildRunner), hooked to the run by
  // RunContext::hooks. Its locks are "global.lock" while execute holds it
  // and the drive's lock once the run holds that; a child it left behind
  // makes execute take both away from it.
  ChildRunner runner;
  // The drive's lock (see DriveLock), held from the drive choice to the end
  // of execute.
  std::optional<DriveLock> driveLock;
  // See the constructor.
  std::exception_ptr unreadableSettings;
  // How execute removes the staging folder (staging path, state folder): by
  // default it is vetted and set aside for the remover that the entry point
  // starts once the lock is released (Files::setStagingTreeAside).
  std::function<void(const std::string&, const std::string&)> removeStaging;
  // The room of the final record, held from the start of the run until its
  // end is written.
  RecordReserve reserve_;
  // The error number of what the state folder could not take (see
  // stateFolderProblem); 0 when it took everything.
  int stateFolderErrno_ = 0;

  std::string stateFile(const std::string& name) const { return state + "/" + name; }
  // The start, then the body of a backup (BackupRun) or a restore test
  // (RestoreRun). Throws the run's failures; execute() maps them.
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
