// FolderCopy: the copy of a folder source, with every entry's metadata.
//
// The current point's item is carried forward when the source's inventory
// equals the item's and the copy on the drive still matches it; otherwise
// the platform's tree copy stages the folder, and both the staged copy and
// the source read again must match the first inventory: RuntimeFailure
// "<name> changed during backup or verification failed: ..." names which
// of the two did not, and where. Quarantine differences become metadata
// notices, never failures.
#pragma once

#include <memory>

#include "backup/drive_copies.h"
#include "backup/run_context.h"
#include "backup/source_copy.h"
#include "foundation/inventory.h"
#include "foundation/json.h"

class FolderCopy {
 public:
  explicit FolderCopy(RunContext& run) : run(run), drive(run) {}

  // source: the source entry ("name", "path", "_slug"); previous: the
  // current point's item of the component, if any; previousInventory: its
  // inventory when it is held apart. The new item is {"kind": "directory",
  // "local", "inventory": {}}, its inventory held apart in the result.
  WorkerResult copy(const JSON& source, const JSON* previous,
                    std::shared_ptr<const Files::Inventory> previousInventory = nullptr);

 private:
  RunContext& run;
  DriveCopies drive;
};
