// DriveCopies: the copies of a recovery point's items in the library on the
// run's drive, for the source copies and the restore test: where an item's
// copy is (never outside the library folder), whether it still matches the
// item, read from the device, and the text of a copy that does not.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "backup/run_context.h"
#include "foundation/inventory.h"
#include "foundation/json.h"

class DriveCopies {
 public:
  explicit DriveCopies(RunContext& run) : run(run) {}

  // The path of the item's copy ("path", relative to the library folder):
  // RuntimeFailure "Unsafe recovery-point path" for an absolute path or one
  // with "..", "Recovery point escaped backup directory" for one that
  // resolves outside the library folder.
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

 private:
  RunContext& run;
};
