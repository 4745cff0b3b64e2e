// What every source copy (ImageCopy, FolderCopy, GitCopy) returns for its
// source: the component's item record, and whether a new copy was staged.
//
// A source copy never writes to the drive and never changes the source: it
// either carries the current point's item forward after verifying the
// source and the copy on the drive again, or stages a new copy on the
// internal disk (in the source's own folder of the staging folder, see
// RunContext::sourceStage) and verifies it against the source before it
// returns. Publishing then copies the staged item to the drive.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "foundation/inventory.h"
#include "foundation/json.h"
#include "foundation/paths.h"

struct WorkerResult {
  WorkerResult(JSON desc, bool changed, std::shared_ptr<const Files::Inventory> inventory = nullptr)
      : desc(std::move(desc)), changed(changed), inventory(std::move(inventory)) {}
  JSON desc;
  // False: the previous item is carried forward.
  bool changed = false;
  // A folder item's inventory, held apart from desc (see Manifest).
  std::shared_ptr<const Files::Inventory> inventory;
};

// The staged copy of a source: its staging folder + "/" + the last path
// component of the source path.
inline std::string stagedCopyPath(const std::string& folder, const std::string& sourcePath) {
  return folder + "/" + lastComponent(sourcePath);
}
