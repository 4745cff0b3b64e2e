// RunContext: what the run's frame (BackupEngine) hands to the parts of a
// run (the source copies, the restore test, publishing): the settings, the
// state folder, the platform, the run's guards and child-process runner,
// the observer, the staging folder and the library folder, and the steps
// every part shares: the run record's events and keys, tools run beside a
// read, the file copy with progress events, the metadata notices.
//
// The frame owns the record, the guards and the runner; the context refers
// to them. Used on the run's own thread only (see BackupEngine).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/child_runner.h"
#include "backup/run_guards.h"
#include "backup/run_observer.h"
#include "backup/run_record.h"
#include "foundation/beside.h"
#include "foundation/inventory.h"
#include "foundation/json.h"
#include "foundation/platform/platform.h"
#include "foundation/source_entry.h"

class LibraryFolder;

class RunContext {
 public:
  // Refers to the frame's settings, state folder, platform, record, guards
  // and runner (the runner may still be unmade: it is made from hooks());
  // the observer is a copy of RunObserver::forEveryRun().
  RunContext(const JSON& cfg, const std::string& state, EnginePlatform& platform, RunRecord& record,
             RunGuards& guards, ChildRunner& runner);
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  // The hooks of the run's child-process runner: guards.check() before each
  // tool, guards.stillWanted() (and what stepBeside adds) between polls, the
  // run's events, the observer's commandEnded.
  ChildRunner::Run hooks();

  const JSON& cfg;           // the loaded settings
  const std::string& state;  // the state folder
  EnginePlatform& platform;  // the platform services
  // The run's guards: its cancel requests and its drive (see RunGuards).
  // Every long step calls guards.check(), the file primitives
  // guards.checker().
  RunGuards& guards;
  // The run's child processes (see ChildRunner), output files in the staging
  // folder.
  ChildRunner& runner;
  // What a test watches of the run; halvorn-engine sets nothing in it.
  RunObserver observer;
  std::optional<std::string> stage;  // the run's staging folder
  std::string base;                  // the library folder on the drive

  // --- Record and events --------------------------------------------------

  const std::string& id() const { return record_.id(); }
  // The run record; what is changed in it is written to disk with the next
  // event.
  const StatusRecord& record() const { return record_.fields(); }
  StatusRecord& record() { return record_.fields(); }
  // Sets a component's state ("staged", "unchanged", "verified") in
  // "components". Written to disk with the next event.
  void setComponent(const std::string& name, const std::string& state) {
    record_.setComponent(name, state);
  }
  // Records one step: "stage", "detail", "updated" and "canCancel" (= not
  // publishing) in the record, "status.json" replaced, one line appended to
  // "logs/<run id>.jsonl". Never fails.
  void event(const std::string& stage, const std::string& detail) noexcept {
    record_.event(stage, detail, !guards.publishing);
  }
  // Whether two inventories compared alike; quarantine differences become a
  // metadata notice under label ("metadataNotices" of the record, once each,
  // with a "Metadata notice" event).
  bool directoryMatches(const Files::InventoryComparison& comparison, const std::string& label);

  // --- Child processes and copies -----------------------------------------

  std::string command(const std::vector<std::string>& args, const std::string& stage,
                      double timeout, int workingFolder = -1) {
    return runner.command(args, stage, timeout, workingFolder);
  }
  using Command = ChildRunner::Command;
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
  // Files::sparseCopy of source into the new file name in the open folder
  // into, with progress events under the stage text; sourceDigest as there.
  void copyFile(const std::string& source, const LibraryFolder& into, const std::string& name,
                const std::string& stage, std::string* sourceDigest = nullptr);

  // --- Folders ---------------------------------------------------------------

  // The source's own new folder in the staging folder (its "_slug").
  std::string sourceStage(const SourceEntry& source);
  // The path of a copy (an artifact) in the library folder, as failures
  // name it: "Points/<id>/...", so the point it belongs to can be found.
  std::string inLibrary(const std::string& path) const {
    return path.size() > base.size() ? path.substr(base.size() + 1) : std::string();
  }
  // The name in "Points" of the folder this run publishes its point from.
  std::string pendingPointName() const;

 private:
  RunRecord& record_;
  // Asked between the polls of a running tool after guards.stillWanted(),
  // and by copyFile after its check (set by stepBeside); throws to stop the
  // step.
  std::function<void()> alsoWanted_;
};
