#include "backup/backup_run.h"

#include <string>
#include <vector>

#include "backup/folder_copy.h"
#include "backup/git_copy.h"
#include "backup/image_copy.h"
#include "backup/item_record.h"
#include "backup/publish.h"
#include "foundation/errors.h"
#include "foundation/sources.h"

void BackupRun::backup(const RunStart& start) {
  // A folder source that holds the state folder would stage the staging
  // folder into itself, and one that holds the drive, or any source on a
  // drive (one may have been mounted where a source is since it was added),
  // would copy earlier points into the new one: refuse the run before
  // anything is copied.
  std::vector<std::string> driveFolders =
      BackupSources::backupDriveFolders(run.cfg, run.platform.volumes());
  std::vector<VolumeInfo> drives = run.platform.volumes().mounted();
  if (run.guards.mount) {
    driveFolders.push_back(*run.guards.mount);
    VolumeInfo chosen;
    chosen.mount = *run.guards.mount;
    if (const std::string* name = run.guards.driveCfg.getString("name")) chosen.name = *name;
    drives.push_back(std::move(chosen));
  }
  for (const JSON& source : start.sources) {
    if (auto problem = BackupSources::onDriveProblem(source, drives)) throw EngineError(*problem);
    if (ItemRecord::text(source, "type") != "folder") continue;
    if (auto problem = BackupSources::stateFolderProblem(source, run.state))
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
      return type == "image" ? ImageCopy(run).copy(source, previous)
             : type == "folder"
                 ? FolderCopy(run).copy(source, previous, start.inventories.find(name))
                 : GitCopy(run).copy(source, previous);
    });
    // An item carried forward keeps whatever inventory it was read with.
    if (!result.changed && !result.inventory) result.inventory = start.inventories.find(name);
    if (result.inventory) inventories.set(name, std::move(result.inventory));
    components.set(name, std::move(result.desc));
    changed = changed || result.changed;
    const char* componentState = result.changed ? "staged" : "unchanged";
    run.setComponent(name, componentState);
    run.event(name, componentState);
  }

  if (changed) {
    Publisher(run).publish(start.order, components, inventories,
                           start.current ? &*start.current : nullptr);
    Publisher(run).spaceCheck(JSON(run.id()), components);
  } else {
    // The point read at the start is still the current one.
    const JSON* runID = start.current ? start.current->json.get("runID") : nullptr;
    Publisher(run).spaceCheck(runID ? *runID : JSON(), start.previous);
  }

  run.setRecord("status", changed ? "completed" : "unchanged");
  run.event("Backup verified", changed ? "New recovery point published"
                                       : "Existing recovery point verified; no changes");
}
