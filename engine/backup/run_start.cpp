// The shared start of a backup and a restore test, and the drive choice of a
// run (also used by ejection).

#include <cerrno>
#include <optional>

#include "backup/backup_engine.h"
#include "backup/backup_run.h"
#include "backup/folders.h"
#include "backup/manifest.h"
#include "backup/restore_run.h"
#include "backup/retention.h"
#include "foundation/drives.h"
#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/folder_names.h"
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
    RestoreRun(run_).restoreTest(start);
  } else {
    BackupRun(run_).backup(start);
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

// What stopped engine processes left behind. On the drive: a run's pending
// point, a prune's half-removed point and the temporaries of "CURRENT.json"
// and of "History"; in the state folder: staging folders (set aside, for
// the remover that starts after this run) and the temporaries of the run
// record, its history copies and "settings.json". The caller holds the
// drive's lock and the global lock, which every run and prune keeps (with
// its children) until it ends, so none of them still goes on there, whatever
// its data folder; changes of the settings hold their own lock, taken here.
// A leftover that cannot be removed is reported and kept; it never stops
// this run.
static void removeLeftovers(RunContext& run, const std::string& library) {
  const auto attempt = [&run](const auto& removal) {
    try {
      removal();
    } catch (...) {
      run.event("Leftover of an earlier run kept",
                BackupEngine::describe(std::current_exception()));
    }
  };
  const auto any = [](std::string_view) { return true; };
  const auto only = [](std::string_view document) {
    return [document](std::string_view name) { return name == document; };
  };
  // Each folder only when it is there (and no link).
  const auto inFolder = [](const std::string& path, const auto& wanted) {
    std::optional<LibraryFolder> folder;
    try {
      folder = LibraryFolder::open(path);
    } catch (const OSError& e) {
      if (e.number() == ENOENT || e.number() == ENOTDIR || e.number() == ELOOP) return;
      throw;
    }
    folder->removeTemporaries(wanted);
  };

  attempt([&] { Retention::removePendingPoints(library); });
  attempt([&] { Retention::removeLeftovers(library, Retention::removingPrefix); });
  attempt([&] { inFolder(library, only("CURRENT.json")); });
  attempt([&] { inFolder(library + "/History", any); });

  const std::string& state = run.state;
  std::vector<std::string> stages;
  bool settingsTemporary = false;
  attempt([&] {
    const LibraryFolder folder = LibraryFolder::open(state, true);
    std::string arena;
    std::vector<FolderName> names;
    if (!readFolderNames(folder.fd(), arena, names)) throwErrno(state);
    for (const FolderName& name : names) {
      if (Files::isStagingName(name.in(arena))) stages.push_back(folder.pathOf(name.in(arena)));
      settingsTemporary =
          settingsTemporary || LibraryFolder::temporaryOf(name.in(arena)) == Settings::fileName;
    }
    folder.removeTemporaries(only("status.json"));
  });
  for (const std::string& path : stages) attempt([&] { Files::setStagingTreeAside(path, state); });
  attempt([&] { inFolder(state + "/history", any); });
  if (settingsTemporary) {
    attempt([&] {
      const Settings::ChangeLock lock(state);
      LibraryFolder::open(state, true).removeTemporaries(only(Settings::fileName));
    });
  }
}

RunStart BackupEngine::startRun() {
  try {
    recordInterruptedRun(state);
  } catch (const OSError& e) {
    stateFolderRefused(e.number());
    throw;
  }
  if (const int number = reserve_.take(state, RecordReserve::roomFor(cfg))) {
    stateFolderRefused(number);
    throw RuntimeFailure(*stateFolderProblem());
  }
  if (unreadableSettings) std::rethrow_exception(unreadableSettings);
  if (platform.legacyBusy()) throw Busy("The original backup is still running");
  platform.encryptedLocal(state);
  run_.event("Checking approved drive", "");

  auto [chosenMount, entry] = select(cfg, platform);
  guards.choose(std::move(chosenMount), std::move(entry));
  const std::string& mount = *guards.mount;

  run_.base = mount + "/Halvorn Backup";
  if (Settings::isLink(run_.base)) throw RuntimeFailure("Backup directory cannot be a link");
  {
    // A library folder made here stays on the drive only once the drive's
    // folder is synced.
    const LibraryFolder drive = LibraryFolder::open(mount, true);
    const LibraryFolder library = drive.make(Drives::libraryName);
    drive.sync();
    // "global.lock" keeps out the engines of this data folder only.
    driveLock = DriveLock::tryAcquire(library);
    if (!driveLock) throw Busy("A backup or another operation is using this drive");
    runner.locks.push_back(driveLock->fd());
  }
  for (const char* sub : {"/Points", "/History"}) {
    if (Settings::isLink(run_.base + sub))
      throw RuntimeFailure("Backup subdirectory cannot be a link");
  }
  removeLeftovers(run_, run_.base);

  RunStart start;
  try {
    const std::string current = run_.base + "/CURRENT.json";
    start.current = Manifest::parse(readWholeFile(current), current);
  } catch (const OSError&) {
    // Absent or unreadable: no current point. Not JSON fails the run.
  }
  if (start.current) {
    // The items alone are copied: their inventories are held apart and shared.
    const JSON* components = start.current->json.get("components");
    if (components && components->isObject()) {
      start.previous = *components;
      start.inventories = start.current->inventories;
    }
  }

  run_.stage = Files::makeStage(state);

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
  run_.setRecord("order", std::move(order));
  return start;
}

// A failed run's copies are of no use to any point, and the drive may be
// full: they go now rather than at the next run's start.
void BackupEngine::removeUnpublished() {
  if (!driveLock || run_.base.empty()) return;
  try {
    guards.checkIdentity();
    const LibraryFolder points = LibraryFolder::open(run_.base).folder("Points");
    points.folder(run_.pendingPointName());  // none: nothing was copied, or it was published
    run_.event("Removing the unfinished recovery point", "");
    Retention::removeFolder(points, run_.pendingPointName());
  } catch (...) {
    // The drive is gone or replaced, or the removal failed: the next run's
    // start removes what stays.
  }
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
