/*
 * Locates an item's copy under run.base and compares it with the item. onDrive lets artifact turn
 * the item's "path" into a checked path, then reads the copy inside readsIntact, which turns a
 * vanished file into an ordinary mismatch. mismatch only words a finished comparison and reads
 * nothing from the drive.
 */
#include "backup/drive_copies.h"

#include <algorithm>
#include <vector>

#include "backup/drive_reads.h"
#include "backup/item_record.h"
#include "backup/manifest.h"
#include "foundation/errors.h"
#include "foundation/paths.h"
#include "foundation/text.h"

std::string DriveCopies::artifact(const JSON& item) {
  const std::string relative = ItemRecord::text(item, "path");
  std::vector<std::string> parts;
  std::string::size_type from = 0;
  // Splits at "/" and skips empty pieces, so "a//b/" gives "a" and "b". When no slash is left, min
  // replaces npos with the size, and the next from ends the loop.
  while (from <= relative.size()) {
    const auto slash = std::min(relative.find('/', from), relative.size());
    if (slash > from) parts.push_back(relative.substr(from, slash - from));
    from = slash + 1;
  }
  bool unsafe = !relative.empty() && relative.front() == '/';
  for (const std::string& part : parts) unsafe = unsafe || part == "..";
  if (unsafe) throw RuntimeFailure("Unsafe recovery-point path");

  std::string candidate = run.base + "/";
  bool first = true;
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (!first) candidate += "/";
    candidate += part;
    first = false;
  }
  // The check for ".." sees only the text; a symbolic link inside the library could still lead
  // out. Both sides are resolved, so a base reached through a link is compared in the same form as
  // the candidate.
  const std::string resolvedBase = resolveLinks(run.base);
  const std::string resolved = resolveLinks(candidate);
  if (!isPathOn(resolved, resolvedBase))
    throw RuntimeFailure("Recovery point escaped backup directory");
  // Callers get the path as built from run.base, not the resolved one.
  return candidate;
}

Files::InventoryComparison DriveCopies::onDrive(const JSON* item,
                                                std::shared_ptr<const Files::Inventory> inventory) {
  if (!item || !item->isObject() || item->object()->empty()) return {false, 0};
  const std::string path = artifact(*item);
  // artifact has already run, outside readsIntact, so a failure to work out the path is not taken
  // for a missing copy. Capturing by reference holds because read is called before readsIntact
  // returns.
  return readsIntact(path, [&] {
    if (ItemRecord::text(*item, "kind") == "directory") {
      // The inventory is derived from the item only when the caller passed none.
      if (!inventory) inventory = Manifest::inventoryOf(*item, {}, {});
      Files::InventoryComparison comparison =
          DriveReads::compare(*inventory, path, run.guards.checker());
      run.directoryMatches(comparison, "Existing documents");
      return comparison;
    }
    return DriveReads::compareFile(path, item->getString("sha256"), run.guards.checker());
  });
}

Files::InventoryComparison DriveCopies::readsIntact(
    const std::string& path, const std::function<Files::InventoryComparison()>& read) {
  try {
    return read();
  } catch (const OSError& e) {
    // A copy that is gone from the drive does not verify, like a damaged
    // one: the worker stages the source anew instead of failing every later
    // backup, and the restore test names the component. A drive that went
    // away is still reported as disconnected.
    if (!DriveReads::isGone(e)) throw;
    run.guards.checkIdentity();
    return DriveReads::gone(path, e);
  }
}

std::string DriveCopies::mismatch(const std::string& failure, const std::string& copy,
                                  const Files::InventoryComparison& comparison,
                                  const std::string& where) {
  if (comparison.matches || comparison.difference.empty()) return failure;
  const std::string at = where.empty() ? "" : Text::printable(where);
  if (comparison.differenceKey != ".")
    return failure + ": " + copy + " differs at " + (at.empty() ? "" : at + "/") +
           Files::describeDifference(comparison);
  // For key "." and where "Points/7/a", a removed copy reads "<failure>: <copy> is missing:
  // Points/7/a".
  if (comparison.difference == "removed")
    return failure + ": " + copy + " is missing" + (at.empty() ? "" : ": " + at);
  return failure + ": " + copy + " differs " + (at.empty() ? "" : "at " + at + " ") + "(" +
         comparison.difference + ")";
}
