#include "backup/library_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "backup/drive_lock.h"
#include "backup/folders.h"
#include "backup/global_lock.h"
#include "backup/held_lock.h"
#include "backup/library_tree.h"
#include "backup/retention.h"
#include "foundation/drives.h"
#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/folder_names.h"
#include "foundation/library_folder.h"
#include "foundation/paths.h"
#include "foundation/random.h"
#include "foundation/settings.h"
#include "foundation/subprocess.h"
#include "foundation/text.h"

namespace Drives {
namespace {

const std::string currentName = libraryName;
const std::string formerName = oldLibraryName;

bool existsFollowingLinks(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
  for (const auto& n : names)
    if (Text::equal(n, name)) return true;
  return false;
}

std::string joined(const std::vector<std::string>& texts, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? separator : "") + texts[i];
  return out;
}

// The checked facts of one drive: connected under the requested UUID and
// without problems. Returns its mount path.
std::string checkedMount(const std::optional<VolumeInfo>& facts, const std::string& uuid,
                         const std::string& label) {
  if (!facts || !sameUuid(facts->uuid.value_or(""), uuid))
    throw EngineError("The drive to " + label + " is not connected");
  const auto found = problems(*facts);
  if (!found.empty()) throw EngineError("The drive to " + label + " is " + joined(found, "; "));
  return *facts->mount;
}

const JSON& trustedEntry(const std::vector<JSON>& entries, const std::string& uuid) {
  for (const auto& entry : entries)
    if (sameUuid(uuidOf(entry), uuid)) return entry;
  throw EngineError("The drive to copy from must be a trusted drive");
}

// Each item as named on the source (the library keeps the name of the
// source's library folder until it is published) and as it is published.
struct Item {
  std::string sourceName;
  std::string finalName;
};

// The items to copy that the source holds, the library first.
struct Items {
  std::vector<Item> present;
  std::vector<std::string> presentNames;  // their source names
  std::vector<std::string> sourceNames;   // of every item, present or not
};

Items presentItems(const std::string& source, const std::string& sourceLibrary,
                   const std::vector<std::string>& items) {
  Items result;
  for (std::size_t i = 0; i < items.size(); ++i)
    result.sourceNames.push_back(i == 0 ? sourceLibrary : items[i]);
  for (std::size_t i = 0; i < result.sourceNames.size(); ++i) {
    const std::string& name = result.sourceNames[i];
    if (listed(result.presentNames, name) || !existsFollowingLinks(source + "/" + name)) continue;
    result.present.push_back({name, i == 0 ? currentName : name});
    result.presentNames.push_back(name);
  }
  if (result.present.empty() || !Text::equal(result.present.front().finalName, currentName))
    throw EngineError("The drive to copy from has no backup library");
  return result;
}

// Refuses a new drive that has any of the items' names, or a library's.
void refuseTakenNames(const std::string& dest, const std::vector<std::string>& sourceNames) {
  std::vector<std::string> toCheck;
  for (const auto& name : sourceNames)
    if (!listed(toCheck, name)) toCheck.push_back(name);
  for (const auto& name : {currentName, formerName})
    if (!listed(toCheck, name)) toCheck.push_back(name);
  std::vector<std::string> conflicts;
  for (const auto& name : toCheck) {
    const std::string path = dest + "/" + name;
    if (existsFollowingLinks(path) || Settings::isLink(path)) conflicts.push_back(name);
  }
  if (!conflicts.empty())
    throw EngineError("The new drive already has " + joined(conflicts, ", ") +
                      "; nothing was copied");
}

// The private folder the items are copied into, locked while it exists.
struct Staging {
  std::string name;
  std::string path;
  std::optional<HeldLock> lock;
};

Staging makeStaging(const LibraryFolder& drive, const std::string& dest, const std::string& busy) {
  // Copies that a killed copy-library left (one stopped by a failure is
  // kept for the user to see until the next attempt), each of which may
  // hold a whole library. A copy still under way, from an engine of another
  // data folder, holds a lock on its folder and keeps it.
  Retention::removeLeftovers(drive, pendingLibraryPrefix);
  Staging staging;
  staging.name = std::string(pendingLibraryPrefix) + Random::uuidHex().substr(0, 10);
  staging.path = dest + "/" + staging.name;
  if (::mkdirat(drive.fd(), staging.name.c_str(), 0700) != 0) throwErrno(staging.path);
  UniqueFd stagingFolder(openFolderAt(drive.fd(), staging.name.c_str()));
  if (!stagingFolder) throwErrno(staging.path);
  staging.lock = HeldLock::take(std::move(stagingFolder), staging.path);
  if (!staging.lock) throw EngineError(busy);
  return staging;
}

// Copies the items into the staging folder and compares the copy, as the
// drive holds it, with the source; answers the source's tree.
JSON copyAndCompare(const std::string& source, const std::string& sourceLibrary, const Items& items,
                    const Staging& staging, const LibraryFolder& drive, const Report& report,
                    const TreeCopy& copy) {
  for (const auto& item : items.present) {
    report("Copying " + item.sourceName);
    const CopyOutcome copied =
        copy(source + "/" + item.sourceName, staging.path + "/" + item.sourceName);
    if (!copied) throw EngineError("Copying " + item.sourceName + " failed" + copied.detail);
  }
  // The comparison must read what the drive holds, and a write error of
  // the copy must show before anything is published.
  drive.syncFileSystem();
  report("Checking every file");
  JSON original = tree(source, items.presentNames);
  JSON copied = tree(staging.path, items.presentNames);
  // The drive's lock file is no backup data (the source's is held by this
  // copy), and counts in neither the check nor the answer.
  const std::string lockKey = sourceLibrary + "/" + DriveLock::fileName;
  original.erase(lockKey);
  copied.erase(lockKey);
  if (!(original == copied))
    throw EngineError("Copy check failed on " + std::to_string(differingEntries(original, copied)) +
                      " entries; the new drive was left unpublished");
  return original;
}

// Moves the copied items to their final names on the new drive. The new
// library gets its name already locked: no engine takes it up before this
// copy has ended, when the lock answered goes.
std::optional<DriveLock> publish(const std::string& sourceLibrary, const Items& items,
                                 const Staging& staging, const LibraryFolder& copyFolder,
                                 const LibraryFolder& drive, const std::string& busy) {
  std::optional<DriveLock> newLock =
      DriveLock::forLibrary(staging.path + "/" + sourceLibrary, busy);
  for (const auto& item : items.present) copyFolder.rename(item.sourceName, drive, item.finalName);
  return newLock;
}

JSON answer(const Items& items, const JSON& original) {
  JSON copied = JSON::array();
  for (const auto& item : items.present) copied.push(item.finalName);
  std::int64_t files = 0;
  for (const auto& [path, entry] : *original.object()) {
    const std::string* kind = entry.getString("t");
    if (kind && *kind == "file") ++files;
  }
  return JSON::object({{"copied", std::move(copied)},
                       {"files", files},
                       {"entries", static_cast<std::int64_t>(original.object()->size())}});
}

}  // namespace

std::vector<std::string> libraryItems(const JSON& cfg) {
  std::vector<std::string> items{currentName};
  const JSON* extras = cfg.get("libraryExtras");
  if (!extras || !extras->arrayValue()) return items;
  for (const auto& extra : *extras->arrayValue()) {
    const std::string* name = extra.string();
    // U+0000 would cut the path short at the system call.
    if (!name || name->empty() || name->find_first_of(std::string("/\0", 2)) != std::string::npos ||
        (*name)[0] == '.')
      throw EngineError("libraryExtras holds top-level names only");
    if (!listed(items, *name)) items.push_back(*name);
  }
  return items;
}

// Waits without a deadline: copying a whole library takes as long as its data
// does, and no time limit could tell a slow drive from a stuck one. The copy
// tool shares the engine's session, so ending the action's process group
// ends the copy too; a copy cut short leaves only its pending folder, which
// the next copy removes.
CopyOutcome runTreeCopy(const std::vector<std::string>& command) {
  try {
    // What the tool says goes to a file, not a pipe: nothing has to read it
    // while the copy runs.
    const UniqueFd said = Subprocess::unlinkedFile(Subprocess::temporaryFolder(), "halvorn-copy-");
    Subprocess::Setup setup;
    setup.arguments = command;
    setup.output = said.get();
    setup.errors = said.get();
    const int code = Subprocess::start(setup).wait();
    if (code == 0) return true;
    return CopyOutcome::failed(
        Subprocess::failureDetail(code, Subprocess::readFromStart(said.get())));
  } catch (const OSError& e) {
    return CopyOutcome::failed(std::string(": ") + e.what());
  }
}

JSON copyLibrary(const std::optional<std::string>& config, const std::string& state,
                 const std::string& sourceUUID, const std::string& destUUID, Volumes& volumes,
                 const std::optional<std::string>& lockDir, const Report& report,
                 const TreeCopy& copy) {
  if (sameUuid(sourceUUID, destUUID)) throw EngineError("Pick two different drives");
  const JSON cfg = Settings::load(config, state);
  const std::vector<JSON> entries = drivesOf(cfg);
  const std::vector<std::string> items = libraryItems(cfg);
  const JSON& sourceEntry = trustedEntry(entries, sourceUUID);

  const auto sourceFacts = volumes.info(sourceUUID);
  const auto destFacts = volumes.info(destUUID);
  const std::string source = checkedMount(sourceFacts, sourceUUID, "copy from");
  // The source is used only with its trust marker, as a run's drive is, so a
  // look-alike volume that merely carries the same UUID is never copied.
  requireMarker(sourceEntry, source);
  const std::string dest = checkedMount(destFacts, destUUID, "copy to");

  const std::string sourceLibrary = lastComponent(libraryPath(source));
  const Items present = presentItems(source, sourceLibrary, items);
  refuseTakenNames(dest, present.sourceNames);

  const std::string busy = "A backup or another operation is running; try again when it finishes";
  const std::string lockFolder = lockDir.value_or(state);
  makeFolders(lockFolder);
  auto lock = GlobalLock::tryAcquire(lockFolder);
  if (!lock) throw EngineError(busy);
  // No engine of another data folder changes the library while it is copied
  // and compared.
  const auto sourceLock = DriveLock::forLibrary(source + "/" + sourceLibrary, busy);

  const LibraryFolder drive = LibraryFolder::open(dest, true);
  const Staging staging = makeStaging(drive, dest, busy);
  JSON original;
  std::optional<DriveLock> newLock;
  try {
    const LibraryFolder copyFolder = drive.folder(staging.name);
    original = copyAndCompare(source, sourceLibrary, present, staging, drive, report, copy);
    newLock = publish(sourceLibrary, present, staging, copyFolder, drive, busy);
  } catch (...) {
    report("Copy stopped; the incomplete copy is in " + staging.name + " on the new drive");
    throw;
  }
  ::unlinkat(drive.fd(), staging.name.c_str(), AT_REMOVEDIR);
  // The published names are durable only once the drive's folder is.
  drive.sync();
  return answer(present, original);
}

}  // namespace Drives
