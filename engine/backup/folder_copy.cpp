#include "backup/folder_copy.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>

#include "backup/drive_reads.h"
#include "backup/item_record.h"
#include "backup/manifest.h"
#include "foundation/default_threads.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/inventory.h"
#include "foundation/library_folder.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "foundation/sources.h"

WorkerResult FolderCopy::copy(const JSON& source, const JSON* previous,
                              std::shared_ptr<const Files::Inventory> previousInventory) {
  const std::string name = ItemRecord::text(source, "name");
  const std::string path = ItemRecord::text(source, "path");

  struct stat st;
  const bool isFolder = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (!isFolder || Settings::isLink(path)) {
    throw RuntimeFailure(name + ": source folder is unavailable");
  }
  run.event(name, "Checking contents and metadata");
  const bool mayCarry =
      previous && previous->isObject() && ItemRecord::text(*previous, "kind") == "directory";
  std::shared_ptr<const Files::Inventory> first;
  std::string copy;
  if (mayCarry) {
    first = std::make_shared<const Files::Inventory>(Files::inventory(path, run.guards.checker()));
    if (!previousInventory) previousInventory = Manifest::inventoryOf(*previous, {}, {});
    if (run.directoryMatches(Files::compareInventories(*previousInventory, *first), name) &&
        drive.valid(previous, previousInventory)) {
      return {*previous, false, std::move(previousInventory)};
    }
    copy = stagedCopyPath(run.sourceStage(source), path);
    run.command(run.platform.copyTreeCommand(path, copy), "Copying " + name, commandLimit);
  } else {
    // Nothing could be carried forward, so the copy is made while the first
    // inventory is read. The proof stays whole: the copy must match the
    // first inventory and the source read again after the copy must match
    // it too, so a file that changed at any time before the copy ended
    // fails the one or the other.
    copy = stagedCopyPath(run.sourceStage(source), path);
    std::optional<Files::Inventory> read;
    Beside reading([&](const Beside::Between& between) { read = Files::inventory(path, between); });
    run.commandBeside(reading, run.platform.copyTreeCommand(path, copy), "Copying " + name,
                      commandLimit);
    first = std::make_shared<const Files::Inventory>(std::move(*read));
  }

  // The copy and the source again are compared with the first inventory
  // as they are read, both at once: a folder of many files has a large
  // one. A failure says which of the two it was and where; the copy's comes
  // first.
  const std::string failed = name + " changed during backup or verification failed";
  const Files::InventoryReading half{.threads = std::max(1u, defaultThreads() / 2)};
  Files::InventoryComparison again;
  Beside rereading([&](const Beside::Between& between) {
    again = Files::compareWithTree(*first, path, between, half);
  });
  const Files::InventoryComparison staged =
      Files::compareWithTree(*first, copy, run.guards.checker(), half);
  if (!run.directoryMatches(staged, "Staged " + name))
    throw RuntimeFailure(DriveCopies::mismatch(failed, "the staged copy", staged));
  rereading.wait(run.guards.checker());
  if (!run.directoryMatches(again, name))
    throw RuntimeFailure(failed + ": the source changed at " + Files::describeDifference(again));
  // The item's inventory is held apart; an empty object stands in its place.
  JSON item =
      JSON::object({{"kind", "directory"}, {"local", copy}, {"inventory", JSON(JSON::Object())}});
  return {std::move(item), true, std::move(first)};
}
