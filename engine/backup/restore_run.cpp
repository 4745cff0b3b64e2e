/*
 * Carries a restore test from the list of components to the final status, stopping at the first
 * exception. restoreTest builds the list and hands each entry with its position to
 * restoreComponent, which picks one of three routes: git refs, folder or single file. Git copies
 * are compared with their inventory before the restore starts, while folders and files go through
 * restoreVerifying, which reads the drive copy beside the copying step. Failures travel as
 * exceptions, so a component is marked verified only after getting past its checks. The staging
 * folder must exist before a component starts, since mkdir makes one level only.
 */
#include "backup/restore_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "backup/drive_reads.h"
#include "backup/folders.h"
#include "backup/item_record.h"
#include "backup/manifest.h"
#include "foundation/aside.h"
#include "foundation/beside.h"
#include "foundation/drives.h"
#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/files.h"
#include "foundation/folder_names.h"
#include "foundation/inventory.h"
#include "foundation/library_folder.h"
#include "foundation/paths.h"
#include "foundation/sources.h"
#include "foundation/text.h"

namespace {

bool holds(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& each : names) {
    if (Text::equal(each, name)) return true;
  }
  return false;
}

// The component names of the current point.
std::vector<std::string> componentNames(const JSON& previous) {
  std::vector<std::string> names;
  // Components that are not a JSON object give an empty list, so every configured source then
  // counts as missing.
  if (const JSON::Object* components = previous.object()) {
    for (const auto& [name, item] : *components) names.push_back(name);
  }
  return names;
}

// A run id: "yyyyMMdd'T'HHmmss'Z-'" and 10 lower-case hexadecimal digits.
bool isRunId(std::string_view name) {
  // In the shape, d stands for a digit and h for a hexadecimal digit; T, Z and the hyphen stand
  // for themselves. "20251218T070000Z-0123456789" fits with its 27 characters. Only the form is
  // checked, so a month of 99 would pass too.
  static constexpr std::string_view shape = "ddddddddTddddddZ-hhhhhhhhhh";
  if (name.size() != shape.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool digit = c >= '0' && c <= '9';
    const bool fits = shape[i] == 'd'   ? digit
                      : shape[i] == 'h' ? digit || (c >= 'a' && c <= 'f')
                                        : c == shape[i];
    if (!fits) return false;
  }
  return true;
}

// Sets aside, for the remover, the disk-image copies that other restore
// tests kept: every run-id folder of "Restore Tests" but kept, this test's
// own (run ids of one second differ only in their random part, so no order
// of them says which test is the newest). Nothing is followed out of the
// folder.
void setOtherRestoreTestsAside(const std::string& state, const std::string& kept) {
  const std::string folder = state + "/Restore Tests";
  UniqueFd tests(openFolderAt(AT_FDCWD, folder.c_str()));
  if (!tests) {
    // No folder means that no test has kept a copy yet, which is no failure; any other error is
    // thrown.
    if (errno == ENOENT) return;
    throwErrno(folder);
  }
  UniqueFd stateFolder(openFolderAt(AT_FDCWD, state.c_str()));
  if (!stateFolder) throwErrno(state);
  std::string arena;
  std::vector<FolderName> entries;
  // The names are all read before the first folder is moved, so the moves cannot disturb the
  // listing.
  if (!readFolderNames(tests.get(), arena, entries)) throwErrno(folder);
  for (const FolderName& entry : entries) {
    const std::string run = entry.in(arena);
    if (!isRunId(run) || run == kept) continue;
    Aside::moveAside(tests.get(), run, stateFolder.get(), joinPath(folder, run));
  }
}

// What a restore test calls the copy of a component on the drive, and the
// failure when it does not match.
const std::string onTheDrive = "the copy on the drive";
std::string unverifiedText(const std::string& name) {
  return name + " backup verification failed";
}

std::string joined(const std::vector<std::string>& names, const std::string& separator) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : separator) + name;
  return text;
}

}  // namespace

void RestoreRun::restoreComponent(const RunStart& start, const std::string& name, std::size_t k) {
  const JSON* found = start.previous.get(name);
  // A missing or malformed item becomes an empty object, so the lookups below find absent members
  // instead of following a null pointer.
  const JSON item = found && found->isObject() ? *found : JSON(JSON::Object{});

  const std::shared_ptr<const Files::Inventory> inventory =
      Manifest::inventoryOf(item, name, start.inventories);
  run.event("Verifying " + name, "");
  const JSON* refs = item.get("refs");
  // A refs object decides before "kind" does. Whatever has neither refs nor the kind "directory"
  // is restored as a single file, an item without a kind included.
  const bool directory =
      !(refs && refs->isObject()) && ItemRecord::text(item, "kind") == "directory";
  const std::string path = drive.artifact(item);
  // A folder or a file is verified on the drive while it is restored (below).
  if (refs && refs->isObject()) {
    const Files::InventoryComparison copy = drive.onDrive(&item, inventory);
    if (!copy.matches)
      throw RuntimeFailure(
          DriveCopies::mismatch(unverifiedText(name), onTheDrive, copy, run.inLibrary(path)));
  }

  const std::string folder =
      run.stage.value_or("") + "/" + BackupSources::slug(static_cast<int>(k), name);
  // An existing folder of this name is an error, so a restore never mixes with files left there.
  if (::mkdir(folder.c_str(), 0777) != 0) throwErrno(folder);
  const std::string restored = folder + "/Restored";

  if (refs && refs->isObject()) {
    git.restore(path, restored, *refs, name);
  } else if (directory) {
    restoreFolder(*inventory, path, restored, name);
  } else {
    restoreFile(item, path, folder, name);
  }
  run.setComponent(name, "verified");
  run.event(name, "Restoration verified");
}

void RestoreRun::restoreVerifying(
    const std::string& path, const std::string& name,
    const std::function<Files::InventoryComparison(const Beside::Between&)>& read,
    const std::function<void()>& restore) {
  // Tells a bad drive copy apart from a failure of restore itself, which passes through with its
  // own error. It carries nothing, because the details are in copy.
  struct Unverified {};
  Files::InventoryComparison copy;
  bool gone = false;
  // The lambda writes copy and gone by reference. They are declared before verifying, so they
  // outlive it, and are read only once stepBeside has ended.
  Beside verifying([&](const Beside::Between& between) {
    try {
      copy = read(between);
    } catch (const OSError& e) {
      // Only an error that means the copy is gone becomes a comparison result; other read errors
      // keep their own text.
      if (!DriveReads::isGone(e)) throw;
      copy = DriveReads::gone(path, e);
      gone = true;
    }
    if (!copy.matches) throw Unverified{};
  });
  try {
    run.stepBeside(verifying, restore);
  } catch (const Unverified&) {
    // For a vanished copy the identity check comes first, so an error it throws replaces the
    // mismatch. Otherwise directoryMatches is called for its notices alone, as the failure is
    // already certain.
    if (gone)
      run.guards.checkIdentity();
    else
      run.directoryMatches(copy, "Existing documents");
    throw RuntimeFailure(
        DriveCopies::mismatch(unverifiedText(name), onTheDrive, copy, run.inLibrary(path)));
  }
  run.directoryMatches(copy, "Existing documents");
}

void RestoreRun::restoreFolder(const Files::Inventory& inventory, const std::string& path,
                               const std::string& restored, const std::string& name) {
  // The tool's reads never stand in for the verifying ones: each file's
  // cached pages are dropped right before it is read.
  restoreVerifying(
      path, name,
      [&](const Beside::Between& between) { return DriveReads::compare(inventory, path, between); },
      [&] {
        run.command(run.platform.copyTreeCommand(path, restored), "Restoring " + name,
                    commandLimit);
      });
  // The drive copy has passed by now, so a difference found here arose in the restore and gets a
  // message of its own.
  const Files::InventoryComparison again =
      Files::compareWithTree(inventory, restored, run.guards.checker());
  if (!run.directoryMatches(again, "Restored " + name))
    throw RuntimeFailure(
        DriveCopies::mismatch(name + " restoration mismatch", "the restored copy", again));
}

void RestoreRun::restoreFile(const JSON& item, const std::string& path, const std::string& folder,
                             const std::string& name) {
  const std::string fileName = lastComponent(path);
  const std::string copy = folder + "/" + fileName;
  const std::string* expected = item.getString("sha256");
  restoreVerifying(
      path, name,
      [&](const Beside::Between& between) {
        return DriveReads::compareFile(path, expected, between);
      },
      [&] { run.copyFile(path, LibraryFolder::open(folder), fileName, "Restoring " + name); });
  // Without a recorded hash nothing can be proved, so the test fails; the null check must stay
  // ahead of the dereference.
  if (!expected || Files::sha(copy, run.guards.checker()) != *expected) {
    throw RuntimeFailure(name + " restoration mismatch");
  }
  const std::string kept = run.state + "/Restore Tests/" + run.id();
  makeFolders(kept);
  const std::string keptFile = kept + "/" + fileName;
  // The move comes after the hash check, so a copy that failed it is not kept. A rename works only
  // within one file system, so the staging and state folders must share one.
  if (::rename(copy.c_str(), keptFile.c_str()) != 0) throwErrno(keptFile);
  // The list is extended, not replaced: a test that restores two images ends with two paths. A
  // value that is no array gives way to a new one.
  const JSON* listed = run.status().get("restoredFiles");
  JSON files = listed && listed->isArray() ? *listed : JSON::array();
  files.push(keptFile);
  run.setRecord("restoredFiles", std::move(files));
}

void RestoreRun::restoreTest(const RunStart& start) {
  const std::vector<std::string> present = componentNames(start.previous);

  // All the missing names are gathered before throwing, so one message lists them together, as in
  // "Vault, Code".
  std::vector<std::string> missing;
  for (const std::string& name : start.order) {
    if (!holds(present, name)) missing.push_back(name);
  }
  if (!missing.empty()) {
    throw RuntimeFailure("The latest recovery point does not include " + joined(missing, ", ") +
                         "; run a backup before testing restoration");
  }

  // With the order Vault, Docs and a point holding Code, Docs, Old and Vault, the list becomes
  // Vault, Docs, Code, Old. Code then has k = 2, which goes into its staging folder's name.
  std::vector<std::string> tests = start.order;
  std::vector<std::string> retired;
  for (const std::string& name : present) {
    if (!holds(start.order, name)) retired.push_back(name);
  }
  Text::sort(retired);
  tests.insert(tests.end(), retired.begin(), retired.end());

  for (std::size_t k = 0; k < tests.size(); ++k) {
    const std::string& name = tests[k];
    inSource(name, [&] { restoreComponent(start, name, k); });
  }

  // Set before the cleanup, so that an error there can no longer keep the result from being
  // recorded.
  run.setRecord("status", "verified");
  // Only this test's copies are worth their space on the internal disk. A
  // copy that cannot be set aside leaves the test verified and is named in
  // the record.
  try {
    // The first folder that cannot be moved ends this pass; those left behind are tried again by
    // the next test that passes.
    setOtherRestoreTestsAside(run.state, run.id());
  } catch (...) {
    run.setRecord("cleanupError", "Older restore tests were not removed: " +
                                      describeError(std::current_exception()).text);
  }
  run.event("Restore checks passed",
            "File bytes verified; unlocking an encrypted disk image requires a separate "
            "password-based test");
}
