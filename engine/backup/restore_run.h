// RestoreRun: the body of a restore test, after the shared start of the run.
//
// Every component of the current recovery point (those of the settings'
// order first, then those no longer configured, by name) is verified again
// on the drive, restored into the staging folder on the internal disk and
// verified against its manifest item; a configured source the point lacks
// fails the test before anything is read. Disk-image copies are kept under
// "Restore Tests/<run id>" in the state folder (named in the record's
// "restoredFiles"), those of every other test set aside for removal when
// the test passes; everything else goes with the staging folder.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "backup/drive_copies.h"
#include "backup/git_copy.h"
#include "backup/run_context.h"
#include "backup/run_start.h"
#include "foundation/beside.h"
#include "foundation/inventory.h"
#include "foundation/json.h"

class RestoreRun {
 public:
  explicit RestoreRun(RunContext& run) : run(run), drive(run), git(run) {}

  // The whole test; sets the record's "status" to "verified" when every
  // component passed, else throws the first failure (in its source).
  void restoreTest(const RunStart& start);

 private:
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

  RunContext& run;
  DriveCopies drive;
  GitCopy git;
};
