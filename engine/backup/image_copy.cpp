#include "backup/image_copy.h"

#include <optional>
#include <string>

#include "backup/drive_reads.h"
#include "backup/manifest.h"
#include "foundation/default_threads.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/inventory.h"
#include "foundation/library_folder.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "foundation/sources.h"

WorkerResult ImageCopy::copy(const SourceEntry& source, const ManifestItem* previous) {
  if (run.observer.imageStarting) run.observer.imageStarting(run);
  const std::string name = source.nameText();
  const std::string path = source.pathText();

  run.event(name, "Checking the file (an open disk image is refused)");
  if (!BackupSources::isRegularFile(path) || Settings::isLink(path)) {
    throw RuntimeFailure(name + ": source file is missing or is a link");
  }
  if (run.platform.vaultMounted(path)) {
    throw RuntimeFailure(name + ": close the disk image before backing up");
  }
  // Stands in for a second digest of the source: a file written after it
  // was read changes its stamp.
  const Files::Stamp before = Files::stamp(path);

  const bool mayCarry = previous && previous->kind == "file" && !previous->refs && previous->sha256;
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
    try {
      copyOnDrive = drive.artifact(*previous);
    } catch (const RuntimeFailure&) {
    }
    Files::InventoryComparison driveCopy;
    std::optional<Beside> driveRead;
    if (copyOnDrive && defaultThreads() >= 2) {
      driveRead.emplace([&](const Beside::Between& between) {
        driveCopy = DriveReads::compareFile(*copyOnDrive, previous->digest(), between);
      });
    }
    first = Files::sha(path, run.guards.checker());
    if (*previous->sha256 == first) {
      if (driveRead) {
        carry = drive
                    .readsIntact(*copyOnDrive,
                                 [&] {
                                   driveRead->wait(run.guards.checker());
                                   return driveCopy;
                                 })
                    .matches;
      } else {
        carry = drive.valid(previous);
      }
    }
  }
  if (run.observer.imageHashed) run.observer.imageHashed(run);
  if (carry) {
    if (run.platform.vaultMounted(path) || Files::stamp(path) != before) {
      throw RuntimeFailure(name + " changed during verification");
    }
    return {*previous, false};
  }

  const std::string folder = run.sourceStage(source);
  const std::string copyName = lastComponent(path);
  std::string copied;
  run.copyFile(path, LibraryFolder::open(folder), copyName, "Copying " + name, &copied);
  // The failure says which of the two it was, and of which file.
  const std::string changed = name + " changed during backup or copy verification failed: ";
  if (run.platform.vaultMounted(path))
    throw RuntimeFailure(changed + "the disk image was attached while it was copied: '" + path +
                         "'");
  // The bytes copied hash as the bytes first read (when they were read
  // before), and nothing wrote to the source since it was first looked at:
  // it did not change while it was read, without another read of it.
  if ((!first.empty() && copied != first) || Files::stamp(path) != before)
    throw RuntimeFailure(changed + "the source changed while it was copied: '" + path + "'");
  // The staged copy is read back from the device as publishing copies it to
  // the drive, and must hash as the source did (see copyIntoPoint).
  return {ManifestItem{.kind = "file", .sha256 = copied, .local = stagedCopyPath(folder, path)},
          true};
}
