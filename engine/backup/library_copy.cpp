#include "backup/library_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "backup/drive_lock.h"
#include "backup/folders.h"
#include "backup/global_lock.h"
#include "backup/library_tree.h"
#include "backup/retention.h"
#include "foundation/subprocess.h"
#include "foundation/drives.h"
#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/folder_names.h"
#include "foundation/library_folder.h"
#include "foundation/paths.h"
#include "foundation/random.h"
#include "foundation/settings.h"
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
bool runTreeCopy(const std::vector<std::string>& command) {
  try {
    Subprocess::Setup setup;
    setup.arguments = command;
    return Subprocess::start(setup).wait() == 0;
  } catch (const OSError&) {
    return false;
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

  // Each item as named on the source (the library keeps the name of the
  // source's library folder until it is published) and as it is published.
  struct Item {
    std::string sourceName;
    std::string finalName;
  };
  const std::string sourceLibrary = lastComponent(libraryPath(source));
  std::vector<std::string> sourceNames;
  for (std::size_t i = 0; i < items.size(); ++i)
    sourceNames.push_back(i == 0 ? sourceLibrary : items[i]);

  std::vector<Item> present;
  std::vector<std::string> presentNames;
  for (std::size_t i = 0; i < sourceNames.size(); ++i) {
    const std::string& name = sourceNames[i];
    if (listed(presentNames, name) || !existsFollowingLinks(source + "/" + name)) continue;
    present.push_back({name, i == 0 ? currentName : name});
    presentNames.push_back(name);
  }
  if (present.empty() || !Text::equal(present.front().finalName, currentName))
    throw EngineError("The drive to copy from has no backup library");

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

  const std::string busy = "A backup or another operation is running; try again when it finishes";
  const std::string lockFolder = lockDir.value_or(state);
  makeFolders(lockFolder);
  auto lock = GlobalLock::tryAcquire(lockFolder);
  if (!lock) throw EngineError(busy);
  // No engine of another data folder changes the library while it is copied
  // and compared.
  const auto sourceLock = DriveLock::forLibrary(source + "/" + sourceLibrary, busy);

  const LibraryFolder drive = LibraryFolder::open(dest, true);
  // Copies that a killed copy-library left (one stopped by a failure is
  // kept for the user to see until the next attempt), each of which may
  // hold a whole library. A copy still under way, from an engine of another
  // data folder, holds a lock on its folder and keeps it.
  Retention::removeLeftovers(drive, pendingLibraryPrefix);
  const std::string stagingName = std::string(pendingLibraryPrefix) + Random::uuidHex().substr(0, 10);
  const std::string staging = dest + "/" + stagingName;
  if (::mkdirat(drive.fd(), stagingName.c_str(), 0700) != 0) throwErrno(staging);
  UniqueFd stagingFolder(openFolderAt(drive.fd(), stagingName.c_str()));
  if (!stagingFolder) throwErrno(staging);
  const auto stagingLock = HeldLock::take(std::move(stagingFolder), staging);
  if (!stagingLock) throw EngineError(busy);

  JSON original;
  std::optional<DriveLock> newLock;
  try {
    const LibraryFolder copyFolder = drive.folder(stagingName);
    for (const auto& item : present) {
      report("Copying " + item.sourceName);
      if (!copy(source + "/" + item.sourceName, staging + "/" + item.sourceName))
        throw EngineError("Copying " + item.sourceName + " failed");
    }
    // The comparison must read what the drive holds, and a write error of
    // the copy must show before anything is published.
    drive.syncFileSystem();
    report("Checking every file");
    original = tree(source, presentNames);
    JSON copied = tree(staging, presentNames);
    // The drive's lock file is no backup data (the source's is held by this
    // copy), and counts in neither the check nor the answer.
    const std::string lockKey = sourceLibrary + "/" + DriveLock::fileName;
    original.erase(lockKey);
    copied.erase(lockKey);
    if (!(original == copied))
      throw EngineError("Copy check failed on " +
                        std::to_string(differingEntries(original, copied)) +
                        " entries; the new drive was left unpublished");
    // The new library gets its name already locked: no engine takes it up
    // before this copy has ended.
    newLock = DriveLock::forLibrary(staging + "/" + sourceLibrary, busy);
    for (const auto& item : present) copyFolder.rename(item.sourceName, drive, item.finalName);
  } catch (...) {
    report("Copy stopped; the incomplete copy is in " + stagingName + " on the new drive");
    throw;
  }
  ::unlinkat(drive.fd(), stagingName.c_str(), AT_REMOVEDIR);
  // The published names are durable only once the drive's folder is.
  drive.sync();

  JSON copied = JSON::array();
  for (const auto& item : present) copied.push(item.finalName);
  std::int64_t files = 0;
  for (const auto& [path, entry] : *original.object()) {
    const std::string* kind = entry.getString("t");
    if (kind && *kind == "file") ++files;
  }
  return JSON::object({{"copied", std::move(copied)},
                       {"files", files},
                       {"entries", static_cast<std::int64_t>(original.object()->size())}});
}

}  // namespace Drives
