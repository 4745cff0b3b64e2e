// Disk-image and folder sources, and the members every source worker and the
// restore test share: the safe path of an item in the library, the
// re-verification of an item on the drive, the inventory comparison that
// records quarantine notices, the per-source staging folder and the file copy
// with progress events.
//
// A worker never writes to the drive and never changes the source: it either
// carries the current point's item forward after verifying the source and
// the copy on the drive again, or stages a new copy on the internal disk and
// verifies it against the source before it returns.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backup/backup_engine.h"
#include "backup/copy_progress.h"
#include "backup/drive_reads.h"
#include "backup/item_record.h"
#include "backup/manifest.h"
#include "foundation/default_threads.h"
#include "foundation/drives.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/inventory.h"
#include "foundation/library_folder.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "foundation/sources.h"
#include "foundation/text.h"

namespace {

// The staged copy of a source: its staging folder + "/" + the last path
// component of the source path.
std::string stagedCopyPath(const std::string& folder, const std::string& sourcePath) {
  return folder + "/" + lastComponent(sourcePath);
}

}  // namespace

// --- Shared members ------------------------------------------------------------

std::string BackupEngine::artifact(const JSON& item) {
  const std::string relative = ItemRecord::text(item, "path");
  std::vector<std::string> parts;
  std::string::size_type from = 0;
  while (from <= relative.size()) {
    const auto slash = std::min(relative.find('/', from), relative.size());
    if (slash > from) parts.push_back(relative.substr(from, slash - from));
    from = slash + 1;
  }
  bool unsafe = !relative.empty() && relative.front() == '/';
  for (const std::string& part : parts) unsafe = unsafe || part == "..";
  if (unsafe) throw RuntimeFailure("Unsafe recovery-point path");

  std::string candidate = base + "/";
  bool first = true;
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (!first) candidate += "/";
    candidate += part;
    first = false;
  }
  const std::string resolvedBase = resolveLinks(base);
  const std::string resolved = resolveLinks(candidate);
  if (!isPathOn(resolved, resolvedBase))
    throw RuntimeFailure("Recovery point escaped backup directory");
  return candidate;
}

Files::InventoryComparison BackupEngine::onDrive(
    const JSON* item, std::shared_ptr<const Files::Inventory> inventory) {
  if (!item || !item->isObject() || item->object()->empty()) return {false, 0};
  const std::string path = artifact(*item);
  return readsIntact(path, [&] {
    if (ItemRecord::text(*item, "kind") == "directory") {
      if (!inventory) inventory = Manifest::inventoryOf(*item, {}, {});
      Files::InventoryComparison comparison =
          DriveReads::compare(*inventory, path, guards.checker());
      directoryMatches(comparison, "Existing documents");
      return comparison;
    }
    return DriveReads::compareFile(path, item->getString("sha256"), guards.checker());
  });
}

Files::InventoryComparison BackupEngine::readsIntact(
    const std::string& path, const std::function<Files::InventoryComparison()>& read) {
  try {
    return read();
  } catch (const OSError& e) {
    // A copy that is gone from the drive does not verify, like a damaged
    // one: the worker stages the source anew instead of failing every later
    // backup, and the restore test names the component. A drive that went
    // away is still reported as disconnected.
    if (!DriveReads::isGone(e)) throw;
    guards.checkIdentity();
    return DriveReads::gone(path, e);
  }
}

std::string BackupEngine::mismatch(const std::string& failure, const std::string& copy,
                                   const Files::InventoryComparison& comparison,
                                   const std::string& where) {
  if (comparison.matches || comparison.difference.empty()) return failure;
  const std::string at = where.empty() ? "" : Text::printable(where);
  if (comparison.differenceKey != ".")
    return failure + ": " + copy + " differs at " + (at.empty() ? "" : at + "/") +
           Files::describeDifference(comparison);
  if (comparison.difference == "removed")
    return failure + ": " + copy + " is missing" + (at.empty() ? "" : ": " + at);
  return failure + ": " + copy + " differs " + (at.empty() ? "" : "at " + at + " ") + "(" +
         comparison.difference + ")";
}

bool BackupEngine::directoryMatches(const Files::InventoryComparison& comparison,
                                    const std::string& label) {
  if (comparison.notices >= 1) {
    const std::string notice = label + ": quarantine metadata differs on " +
                               std::to_string(comparison.notices) +
                               " entries; security attributes left intact";
    const JSON* stored = status().get("metadataNotices");
    JSON notices = stored && stored->isArray() ? *stored : JSON::array();
    bool known = false;
    for (const JSON& text : *notices.arrayValue()) known = known || text == JSON(notice);
    if (!known) {
      notices.push(notice);
      setRecord("metadataNotices", std::move(notices));
      event("Metadata notice", notice);
    }
  }
  return comparison.matches;
}

std::string BackupEngine::sourceStage(const JSON& source) {
  if (!stage) throw RuntimeFailure("The run has no staging folder");
  const std::string folder = *stage + "/" + ItemRecord::text(source, "_slug");
  if (::mkdir(folder.c_str(), 0777) != 0) throwErrno(folder);
  return folder;
}

void BackupEngine::copyFile(const std::string& source, const LibraryFolder& into,
                            const std::string& name, const std::string& stageText,
                            std::string* sourceDigest) {
  guards.check();
  event(stageText, "");
  const double started = engineNow();
  Files::Check check = guards.checker();
  if (alsoWanted_)
    check = [this, runs = std::move(check)] {
      runs();
      alsoWanted_();
    };
  Files::sparseCopy(
      source, into, name, check,
      [&](const Files::CopyProgress& progress) {
        event(stageText, copyProgressDetail(progress, engineNow() - started));
      },
      sourceDigest);
  if (observer.commandEnded) observer.commandEnded(*this, stageText);
}

void BackupEngine::commandBeside(Beside& job, const std::vector<std::string>& args,
                                 const std::string& stage, double timeout) {
  stepBeside(job, [&] { command(args, stage, timeout); });
}

void BackupEngine::stepBeside(Beside& job, const std::function<void()>& step) {
  struct JobFailed {};
  alsoWanted_ = [&job] {
    if (job.failed()) throw JobFailed{};
  };
  // The step ends with the job: whoever watches the tool's end sees both done.
  const auto ended = observer.commandEnded;
  observer.commandEnded = [&](BackupEngine& engine, const std::string& text) {
    job.wait(guards.checker());
    if (ended) ended(engine, text);
  };
  const auto restore = [&] {
    alsoWanted_ = nullptr;
    observer.commandEnded = ended;
  };
  try {
    step();
  } catch (...) {
    restore();
    // The job's own failure is the one to report; a tool that failed (or
    // was stopped) beside a job that read to its end reports its own.
    job.wait(guards.checker());
    throw;
  }
  restore();
  job.wait(guards.checker());
}

// --- Disk images -----------------------------------------------------------------

WorkerResult BackupEngine::image(const JSON& source, const JSON* previous) {
  if (observer.imageStarting) observer.imageStarting(*this);
  const std::string name = ItemRecord::text(source, "name");
  const std::string path = ItemRecord::text(source, "path");

  event(name, "Checking the file (an open disk image is refused)");
  if (!BackupSources::isRegularFile(path) || Settings::isLink(path)) {
    throw RuntimeFailure(name + ": source file is missing or is a link");
  }
  if (platform.vaultMounted(path)) {
    throw RuntimeFailure(name + ": close the disk image before backing up");
  }
  // Stands in for a second digest of the source: a file written after it
  // was read changes its stamp.
  const Files::Stamp before = Files::stamp(path);

  const bool mayCarry = previous && previous->isObject() &&
                        ItemRecord::text(*previous, "kind") == "file" && !previous->get("refs") &&
                        previous->getString("sha256");
  // With nothing to carry forward the source is read once, by the copy,
  // which hashes what it copies.
  std::string first;
  bool carry = false;
  if (mayCarry) {
    // The copy on the drive is read back (on a second thread, when there
    // is one) while the source is hashed; when the source turns out
    // changed, the drive's read is abandoned. A copy path that is refused
    // is refused by valid() below, only when needed.
    std::optional<std::string> copyOnDrive;
    if (mayCarry) {
      try {
        copyOnDrive = artifact(*previous);
      } catch (const RuntimeFailure&) {
      }
    }
    Files::InventoryComparison driveCopy;
    std::optional<Beside> driveRead;
    if (copyOnDrive && defaultThreads() >= 2) {
      driveRead.emplace([&](const Beside::Between& between) {
        driveCopy = DriveReads::compareFile(*copyOnDrive, previous->getString("sha256"), between);
      });
    }
    first = Files::sha(path, guards.checker());
    if (*previous->getString("sha256") == first) {
      if (driveRead) {
        carry = readsIntact(*copyOnDrive, [&] {
                  driveRead->wait(guards.checker());
                  return driveCopy;
                }).matches;
      } else {
        carry = valid(previous);
      }
    }
  }
  if (observer.imageHashed) observer.imageHashed(*this);
  if (carry) {
    if (platform.vaultMounted(path) || Files::stamp(path) != before) {
      throw RuntimeFailure(name + " changed during verification");
    }
    return {*previous, false};
  }

  const std::string folder = sourceStage(source);
  const std::string copyName = lastComponent(path);
  std::string copied;
  copyFile(path, LibraryFolder::open(folder), copyName, "Copying " + name, &copied);
  // The failure says which of the two it was, and of which file.
  const std::string changed = name + " changed during backup or copy verification failed: ";
  if (platform.vaultMounted(path))
    throw RuntimeFailure(changed + "the disk image was attached while it was copied: '" + path +
                         "'");
  // The bytes copied hash as the bytes first read (when they were read
  // before), and nothing wrote to the source since it was first looked at:
  // it did not change while it was read, without another read of it.
  if ((!first.empty() && copied != first) || Files::stamp(path) != before)
    throw RuntimeFailure(changed + "the source changed while it was copied: '" + path + "'");
  // The staged copy is read back from the device as publishing copies it to
  // the drive, and must hash as the source did (see copyIntoPoint).
  return {
      JSON::object({{"kind", "file"}, {"sha256", copied}, {"local", stagedCopyPath(folder, path)}}),
      true};
}

// --- Folders -----------------------------------------------------------------------

WorkerResult BackupEngine::folder(const JSON& source, const JSON* previous,
                                  std::shared_ptr<const Files::Inventory> previousInventory) {
  const std::string name = ItemRecord::text(source, "name");
  const std::string path = ItemRecord::text(source, "path");

  struct stat st;
  const bool isFolder = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (!isFolder || Settings::isLink(path)) {
    throw RuntimeFailure(name + ": source folder is unavailable");
  }
  event(name, "Checking contents and metadata");
  const bool mayCarry =
      previous && previous->isObject() && ItemRecord::text(*previous, "kind") == "directory";
  std::shared_ptr<const Files::Inventory> first;
  std::string copy;
  if (mayCarry) {
    first = std::make_shared<const Files::Inventory>(Files::inventory(path, guards.checker()));
    if (!previousInventory) previousInventory = Manifest::inventoryOf(*previous, {}, {});
    if (directoryMatches(Files::compareInventories(*previousInventory, *first), name) &&
        valid(previous, previousInventory)) {
      return {*previous, false, std::move(previousInventory)};
    }
    copy = stagedCopyPath(sourceStage(source), path);
    command(platform.copyTreeCommand(path, copy), "Copying " + name, commandLimit);
  } else {
    // Nothing could be carried forward, so the copy is made while the first
    // inventory is read. The proof stays whole: the copy must match the
    // first inventory and the source read again after the copy must match
    // it too, so a file that changed at any time before the copy ended
    // fails the one or the other.
    copy = stagedCopyPath(sourceStage(source), path);
    std::optional<Files::Inventory> read;
    Beside reading([&](const Beside::Between& between) { read = Files::inventory(path, between); });
    commandBeside(reading, platform.copyTreeCommand(path, copy), "Copying " + name, commandLimit);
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
      Files::compareWithTree(*first, copy, guards.checker(), half);
  if (!directoryMatches(staged, "Staged " + name))
    throw RuntimeFailure(mismatch(failed, "the staged copy", staged));
  rereading.wait(guards.checker());
  if (!directoryMatches(again, name))
    throw RuntimeFailure(failed + ": the source changed at " + Files::describeDifference(again));
  // The item's inventory is held apart; an empty object stands in its place.
  JSON item =
      JSON::object({{"kind", "directory"}, {"local", copy}, {"inventory", JSON(JSON::Object())}});
  return {std::move(item), true, std::move(first)};
}
