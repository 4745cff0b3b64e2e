// Publisher: publishing a recovery point from the staged items of a backup,
// and the space check after a backup.
//
// Every new item is copied into "Points/.pending-<run id>" and verified
// there from the device. From the last cancellation check on, the run cannot
// be cancelled: the manifest is written into the pending folder, the drive
// is flushed, the folder gets its final name "Points/<run id>", the replaced
// "CURRENT.json" is kept in "History/<run id>-previous.json", the new
// manifest becomes "CURRENT.json" and the drive is flushed again. Readers
// without the lock never see a half-written point: each document is replaced
// atomically and a point's folder is named only after its manifest is
// durable. The drive must stay the one the run chose, checked before every
// step (Disconnected otherwise).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "backup/manifest.h"
#include "backup/run_context.h"
#include "foundation/json.h"

class LibraryFolder;

class Publisher {
 public:
  explicit Publisher(RunContext& run) : run(run) {}

  // names: the components in configuration order; items: component name to
  // item record, each staged one's "local" replaced by its "path" in the
  // new point; inventories: those of the items held apart (see Manifest);
  // replaced: "CURRENT.json" as the run read it at its start (null: there
  // was none), written to "History" once the new point has its name.
  void publish(const std::vector<std::string>& names, JSON& items,
               const Manifest::Inventories& inventories = {},
               const Manifest::Document* replaced = nullptr);
  // Records a warning when the drive runs low on space (never fails): for
  // the library whose "CURRENT.json" has the runID current and whose current
  // point's manifest has the components given (see Retention::spaceSummary).
  void spaceCheck(const JSON& current, const JSON& components);

 private:
  // One staged item of publish, the component name: copied into the pending
  // folder, verified there from the device, marked "verified", its "local"
  // replaced by its "path" in the new point; step tells the observer.
  void copyIntoPoint(const std::string& name, JSON& item, const LibraryFolder& pending,
                     const Manifest::Inventories& inventories,
                     const std::function<void(const char*)>& step);

  RunContext& run;
};
