#include "backup/publish.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "backup/drive_copies.h"
#include "backup/drive_reads.h"
#include "backup/item_record.h"
#include "backup/manifest.h"
#include "backup/retention.h"
#include "backup/space_warning.h"
#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/inventory.h"
#include "foundation/library_folder.h"
#include "foundation/paths.h"
#include "foundation/settings.h"

namespace {

// The recovery point's manifest (version 2).
JSON manifest(const std::string& runID, const JSON& components, const JSON& record) {
  const JSON* notices = record.get("metadataNotices");
  JSON document = JSON::object({{"version", 2},
                                {"runID", runID},
                                {"created", engineNow()},
                                {"metadataNotices", notices ? *notices : JSON::array()}});
  // Set apart, so the components (with every folder's inventory) are copied once.
  document.set("components", components);
  return document;
}

}  // namespace

void Publisher::publish(const std::vector<std::string>& names, JSON& items,
                        const Manifest::Inventories& inventories,
                        const Manifest::Document* replaced) {
  const auto step = [this](const char* reached) {
    if (run.observer.publishStep) run.observer.publishStep(run, reached);
  };
  // The platform's flush of the drive (verifyDrive below makes mount known).
  const auto flush = [this] {
    run.command(run.platform.flushCommand(*run.guards.mount), "Flushing verified USB writes",
                flushLimit);
  };
  if (run.observer.publishing) run.observer.publishing(run);
  run.guards.check();
  run.guards.verifyDrive();

  // Everything below is written through the library folder opened here, so
  // a link put in place of any folder in it is refused, never followed.
  const LibraryFolder library = LibraryFolder::open(run.base);
  const LibraryFolder points = library.make("Points");
  const std::string pendingName = run.pendingPointName();
  const LibraryFolder pending = points.make(pendingName);
  step("pending");

  for (const std::string& name : names) {
    JSON* item = items.get(name);
    if (!item || !item->getString("local")) continue;  // carried forward: in an older point
    inSource(name, [&] { copyIntoPoint(name, *item, pending, inventories, step); });
  }

  run.guards.check();  // the last chance to cancel
  run.guards.publishing = true;
  run.event("Publishing recovery point", "Finishing safely; cancellation is temporarily deferred");
  run.guards.verifyDrive();
  step("publishing");

  // The open folders stay with the drive they were opened on: before each
  // step the drive must still be the one at the mount path, or the run stops
  // as disconnected.
  const JSON document = manifest(run.id(), items, run.status());
  run.guards.checkIdentity();
  const JSON::PrettyPart inventoriesInPlace = Manifest::part(document, inventories);
  pending.writeDocument("manifest.json", document, inventoriesInPlace);
  step("manifest");
  flush();
  step("flushed");

  run.guards.checkIdentity();
  // The name given to the point must be the folder its copies went into.
  if (!points.names(pendingName, pending))
    throw RuntimeFailure("Recovery point folder was replaced: " + pending.path());
  points.rename(pendingName, points, run.id());
  points.sync();
  step("renamed");

  run.guards.checkIdentity();
  const LibraryFolder history = library.make("History");
  // The run holds the lock from its start, so "CURRENT.json" is still the
  // one it read then: that reading is kept, never parsed again.
  if (replaced)
    history.writeDocument(run.id() + "-previous.json", replaced->json,
                          Manifest::part(replaced->json, replaced->inventories));
  step("history");
  run.guards.checkIdentity();
  library.writeDocument("CURRENT.json", document, inventoriesInPlace);
  step("current");
  flush();

  run.guards.verifyDrive();
  run.guards.publishing = false;
  step("published");
}

void Publisher::copyIntoPoint(const std::string& name, JSON& item, const LibraryFolder& pending,
                              const Manifest::Inventories& inventories,
                              const std::function<void(const char*)>& step) {
  const std::string stagePrefix = run.stage.value_or("") + "/";
  const std::string local = *item.getString("local");
  if (!run.stage || local.size() <= stagePrefix.size() ||
      local.compare(0, stagePrefix.size(), stagePrefix) != 0) {
    throw RuntimeFailure(name + ": staged copy lies outside the staging folder");
  }
  const std::string rel = local.substr(stagePrefix.size());
  const auto [relFolder, copyName] = splitPath(rel);
  const LibraryFolder into = pending.makePath(relFolder);

  const std::string stepText = "Writing verified " + name + " to USB";
  const std::string* kind = item.getString("kind");
  const bool isFile = kind && *kind == "file";
  if (isFile) {
    // The staged copy's pages were dropped when it was made: this read of
    // it comes from the internal disk and is its verification too.
    std::string staged;
    run.copyFile(local, into, copyName, stepText, &staged);
    const std::string* digest = item.getString("sha256");
    if (!digest || staged != *digest)
      throw RuntimeFailure(name +
                           " changed during backup or copy verification failed: the staged copy "
                           "differs from the source: '" +
                           local + "'");
    into.sync();  // the copy's name, beside its data
  } else {
    // The tool starts in the folder opened above and is given the copy's
    // name relative to it, so a link put in place of a folder on the
    // copy's path (the library, "Points", the pending folder) never leads
    // the copy anywhere else; the read-back below reads the same folder.
    run.command(run.platform.copyTreeCommand(local, "./" + copyName), stepText, commandLimit,
                into.fd());
  }
  step("copied");
  run.guards.verifyDrive();

  Files::InventoryComparison copy;
  if (isFile) {
    copy = DriveReads::compareFile(into, copyName, item.getString("sha256"), run.guards.checker());
  } else {
    copy = DriveReads::compare(*Manifest::inventoryOf(item, name, inventories), into, copyName,
                               run.guards.checker());
    run.directoryMatches(copy, "USB copy of " + name);
  }
  if (!copy.matches)
    throw RuntimeFailure(DriveCopies::mismatch("Final USB copy failed verification: " + name,
                                               "the copy on the drive", copy));
  run.setComponent(name, "verified");
  run.event("USB copy verified", name);
  step("verified");

  item.erase("local");
  item.set("path", "Points/" + run.id() + "/" + rel);
}

void Publisher::spaceCheck(const JSON& current, const JSON& components) {
  JSON summary;
  try {
    if (!run.guards.mount) throw RuntimeFailure("No drive");
    summary = Retention::spaceSummary(*run.guards.mount, current, components);
  } catch (...) {
    run.event("Space check skipped", "Error");
    return;
  }
  // statvfs fails on a drive that was just unplugged: say so instead of
  // warning that its 0 bytes are low.
  if (driveSizeUnknown(summary)) {
    run.event("Space check skipped", "Drive size unknown");
    return;
  }
  try {
    if (const auto warning = spaceWarning(summary)) {
      run.setRecord("spaceWarning", *warning);
      run.event("Drive space low", *warning);
    }
  } catch (...) {
    // The space check never fails a backup.
  }
}
