// RunStart: what the shared start of a run (BackupEngine) hands to its body,
// a backup (BackupRun) or a restore test (RestoreRun).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backup/manifest.h"
#include "foundation/json.h"

struct RunStart {
  // "components" of the library's "CURRENT.json": component name to item
  // record (an empty object when there is no current point).
  JSON previous = JSON(JSON::Object{});
  // The inventories of those items, held apart (see Manifest).
  Manifest::Inventories inventories;
  // "CURRENT.json" as read (its inventories shared with inventories), kept
  // for its copy in "History" when a new point replaces it; absent when
  // there was none that could be read.
  std::optional<Manifest::Document> current;
  // The enabled source entries in configuration order, each with "_slug" added.
  std::vector<JSON> sources;
  // The "name" texts of the enabled sources in configuration order (entries
  // whose name is not a text are left out); also the record's "order".
  std::vector<std::string> order;
};
