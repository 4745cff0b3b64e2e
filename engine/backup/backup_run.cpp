// The body of a backup, after the shared start of the run: every enabled
// source, in configuration order, goes to its worker, which carries the
// current point's item forward after verifying it again or stages a verified
// new copy; when anything was staged, a new recovery point is published.
#include <string>
#include <vector>

#include "backup/backup_engine.h"
#include "backup/item_record.h"
#include "foundation/errors.h"
#include "foundation/sources.h"

void BackupEngine::backup(const RunStart& start) {
  // A folder source that holds the state folder would stage the staging
  // folder into itself, and one that holds the drive, or any source on a
  // drive (one may have been mounted where a source is since it was added),
  // would copy earlier points into the new one: refuse the run before
  // anything is copied.
  std::vector<std::string> driveFolders =
      BackupSources::backupDriveFolders(cfg, platform.volumes());
  std::vector<VolumeInfo> drives = platform.volumes().mounted();
  if (guards.mount) {
    driveFolders.push_back(*guards.mount);
    VolumeInfo chosen;
    chosen.mount = *guards.mount;
    if (const std::string* name = guards.driveCfg.getString("name")) chosen.name = *name;
    drives.push_back(std::move(chosen));
  }
  for (const JSON& source : start.sources) {
    if (auto problem = BackupSources::onDriveProblem(source, drives)) throw EngineError(*problem);
    if (ItemRecord::text(source, "type") != "folder") continue;
    if (auto problem = BackupSources::stateFolderProblem(source, state))
      throw EngineError(*problem);
    if (auto problem = BackupSources::driveProblem(source, driveFolders))
      throw EngineError(*problem);
  }

  JSON components = JSON(JSON::Object{});
  Manifest::Inventories inventories;
  bool changed = false;
  for (const JSON& source : start.sources) {
    const std::string name = ItemRecord::text(source, "name");
    const JSON* found = start.previous.get(name);
    const JSON* previous = found && found->isObject() ? found : nullptr;

    const std::string type = ItemRecord::text(source, "type");
    WorkerResult result = inSource(name, [&] {
      return type == "image"    ? image(source, previous)
             : type == "folder" ? folder(source, previous, start.inventories.find(name))
                                : git(source, previous);
    });
    // An item carried forward keeps whatever inventory it was read with.
    if (!result.changed && !result.inventory) result.inventory = start.inventories.find(name);
    if (result.inventory) inventories.set(name, std::move(result.inventory));
    components.set(name, std::move(result.desc));
    changed = changed || result.changed;
    const char* componentState = result.changed ? "staged" : "unchanged";
    setComponent(name, componentState);
    event(name, componentState);
  }

  if (changed) {
    publish(start.order, components, inventories, start.current ? &*start.current : nullptr);
    spaceCheck(JSON(id()), components);
  } else {
    // The point read at the start is still the current one.
    const JSON* runID = start.current ? start.current->json.get("runID") : nullptr;
    spaceCheck(runID ? *runID : JSON(), start.previous);
  }

  setRecord("status", changed ? "completed" : "unchanged");
  event("Backup verified",
        changed ? "New recovery point published" : "Existing recovery point verified; no changes");
}
