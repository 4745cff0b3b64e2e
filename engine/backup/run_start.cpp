// The shared start of a backup and a restore test, and the drive choice of a
// run (also used by ejection).

#include <cerrno>
#include <optional>

#include "backup/backup_engine.h"
#include "backup/folders.h"
#include "backup/manifest.h"
#include "backup/retention.h"
#include "foundation/drives.h"
#include "foundation/errors.h"
#include "foundation/folder_names.h"
#include "foundation/fd.h"
#include "foundation/library_folder.h"
#include "foundation/settings.h"
#include "foundation/sources.h"
#include "foundation/staging.h"
#include "foundation/text.h"

namespace {

// The history name of a leftover record: its "runID" when that is a text that
// names a file directly inside "history", else "unknown".
std::string historyName(const JSON& record) {
  const std::string* id = record.getString("runID");
  if (!id || id->empty() || *id == "." || *id == ".." ||
      id->find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    return "unknown";
  }
  return *id;
}

}  // namespace

void BackupEngine::run(bool audit) {
  const RunStart start = startRun();
  if (audit) {
    restoreTest(start);
  } else {
    backup(start);
  }
}

// A "running" record left in "status.json" by an engine that died goes to
// "history" as "interrupted"; "status.json" is replaced by the first event.
static void recordInterruptedRun(const std::string& state) {
  JSON record;
  try {
    record = Settings::readDocument(state + "/status.json");
  } catch (...) {
    return;
  }
  const std::string* status = record.getString("status");
  if (!record.isObject() || !status || !Text::equal(*status, "running")) return;
  record.set("status", "interrupted");
  record.set("stage", "Previous attempt was interrupted");
  record.set("detail", "No successful completion was recorded");
  record.set("finished", engineNow());
  record.set("canCancel", false);
  const std::string history = state + "/history";
  makeFolders(history);
  Settings::atomicWrite(history + "/" + historyName(record) + ".json", record);
}

// What stopped runs left behind: their pending points on the drive and their
// staging folders. The caller holds the global lock, which every run keeps
// (with its children) until it ends, so none of those runs still goes on.
// A leftover that cannot be removed is reported and kept; it never stops
// this run.
static void removeLeftovers(BackupEngine& engine, const std::string& library) {
  const auto kept = [&engine] {
    engine.event("Leftover of an earlier run kept",
                 BackupEngine::describe(std::current_exception()));
  };
  try {
    Retention::removeLeftovers(library, Retention::pendingPrefix);
  } catch (...) {
    kept();
  }
  std::vector<std::string> stages;
  try {
    const LibraryFolder state = LibraryFolder::open(engine.state, true);
    std::string arena;
    std::vector<FolderName> names;
    if (!readFolderNames(state.fd(), arena, names)) throwErrno(engine.state);
    for (const FolderName& name : names)
      if (Files::isStagingName(name.in(arena))) stages.push_back(state.pathOf(name.in(arena)));
  } catch (...) {
    kept();
  }
  for (const std::string& path : stages) {
    try {
      Files::removeStagingTree(path, engine.state);
    } catch (...) {
      kept();
    }
  }
}

RunStart BackupEngine::startRun() {
  recordInterruptedRun(state);
  if (platform.legacyBusy()) throw Busy("The original backup is still running");
  platform.encryptedLocal(state);
  event("Checking approved drive", "");

  auto [chosenMount, entry] = select(cfg, platform);
  guards.choose(std::move(chosenMount), std::move(entry));
  const std::string& mount = *guards.mount;

  base = mount + "/Halvorn Backup";
  if (Settings::isLink(base)) throw RuntimeFailure("Backup directory cannot be a link");
  {
    // A library folder made here stays on the drive only once the drive's
    // folder is synced.
    const LibraryFolder drive = LibraryFolder::open(mount, true);
    drive.make(Drives::libraryName);
    drive.sync();
  }
  for (const char* sub : {"/Points", "/History"}) {
    if (Settings::isLink(base + sub)) throw RuntimeFailure("Backup subdirectory cannot be a link");
  }
  removeLeftovers(*this, base);

  RunStart start;
  std::optional<Manifest::Document> manifest;
  try {
    const std::string current = base + "/CURRENT.json";
    manifest = Manifest::parse(readWholeFile(current), current);
  } catch (const OSError&) {
    // Absent or unreadable: no current point. Not JSON fails the run.
  }
  if (manifest) {
    JSON* components = manifest->json.get("components");
    if (components && components->isObject()) {
      start.previous = std::move(*components);
      start.inventories = std::move(manifest->inventories);
    }
  }

  stage = Files::makeStage(state);

  start.sources = BackupSources::enabledSources(cfg);
  JSON order = JSON::array();
  for (std::size_t index = 0; index < start.sources.size(); ++index) {
    JSON& source = start.sources[index];
    const std::string* name = source.getString("name");
    source.set("_slug", BackupSources::slug(static_cast<int>(index), name ? *name : ""));
    if (name) {
      start.order.push_back(*name);
      order.push(*name);
    }
  }
  setRecord("order", std::move(order));
  return start;
}

std::pair<std::string, JSON> BackupEngine::select(const JSON& cfg, EnginePlatform& platform,
                                                  const std::optional<std::string>& uuid) {
  std::vector<JSON> entries = Drives::trustedDrives(cfg);
  if (uuid) {
    std::erase_if(entries, [&](const JSON& entry) {
      return !Drives::sameUuid(Drives::uuidOf(entry), *uuid);
    });
    if (entries.empty()) throw EngineError("That drive is not trusted");
  }
  std::vector<std::pair<std::string, JSON>> candidates;
  for (const JSON& entry : entries) {
    try {
      candidates.emplace_back(platform.drive(entry), entry);
    } catch (const Disconnected&) {
    }
  }
  if (candidates.empty()) {
    throw Disconnected("No trusted drive is connected, unlocked, encrypted and writable");
  }
  if (candidates.size() > 1) {
    throw Disconnected("More than one trusted drive is connected; connect one at a time");
  }
  auto& [chosenMount, entry] = candidates.front();
  Drives::requireMarker(entry, chosenMount);
  try {
    Drives::adoptLibrary(chosenMount);
  } catch (const EngineError& e) {
    throw RuntimeFailure(e.message);
  }
  return std::move(candidates.front());
}
