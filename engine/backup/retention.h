// Recovery points on a drive: the summary the "points" action answers, the
// prune plan with its confirmation token, and the prune that removes the
// planned points.
//
// Everything on the drive is read without following symbolic links: a link
// in place of the library folder, "Points", a point folder, "CURRENT.json",
// a "manifest.json" or any folder on the way to a path a manifest names is
// treated as absent, never followed. Nothing here takes the global lock: the
// caller holds it around prune.
//
// A point uses an entry of the library when the entry lies under one of the
// paths its manifest's components name. A point is removed only when it has
// a manifest, is not kept, and no point that stays uses anything stored
// under its folder; points that stay because of that protect what they use
// in turn, so a prune never breaks a point that is left on the drive.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/json.h"

class LibraryFolder;

namespace Retention {

// Free space below this fraction of the drive's size raises the first warning.
inline double lowFreeFraction = 0.1;
// Free space below this many times the latest backup's size raises the second.
inline constexpr std::int64_t lowFreePoints = 2;

// The summary of the library on the drive mounted at mount:
// {"points": rows in id order, "current", "total", "free", "latestBackupSize",
//  "lowSpace", "warnings", "latestStored"}, each row {"id", "created",
//  "current", "stored", "freedIfRemoved", "manifest"}. Without a library
// folder (or with a link in its place) only {"points": [], "current": null}.
// Throws the error of an unreadable "CURRENT.json" or manifest, and
// EngineError "A recovery point has an unsafe path; nothing was changed" for
// a manifest path that could leave the library's "Points" folder.
JSON summary(const std::string& mount);

// What the space check reads of summary(mount) ("total", "free",
// "latestBackupSize", "lowSpace", "warnings", with the same values), for a
// library whose "CURRENT.json" has the runID current and whose current
// point's manifest has the components given: a backup knows both, having
// read or written them. Only what those components name is walked; where
// that cannot give the exact answer (see usedSize), the whole summary is
// read. Throws what summary throws for the current point's components; the
// other points' manifests are not read.
JSON spaceSummary(const std::string& mount, const JSON& current, const JSON& components);

// The prune plan for keeping the keep newest points (and the current one):
// {"keep", "remove", "freed", "token", "kept", "note"}, or {"remove": [],
// "freed": 0, "token": null, "keep"} when the library holds no point. Changes
// nothing. Throws EngineError "Keep at least 1 recovery point" (keep absent
// or below 1, before anything is read), "A recent recovery point has no
// manifest; nothing was planned", or what summary throws.
JSON plan(const std::string& mount, std::optional<std::int64_t> keep);

// Plans again and, when the plan's token equals token, takes every planned
// point out of the list (hidePoints, in an order in which no point still
// listed uses what a hidden one stores), then removes them in id order,
// calling report with "Removing recovery point <id>" before each, then
// flushes all written data. {"removed", "freed", "note"}, or
// {"removed": [], "freed": 0} when the plan removes nothing (whatever the
// token). Throws what plan throws, EngineError "The plan changed or was not
// confirmed; run plan-prune again and confirm it" (nothing removed), or what
// hidePoints and removeHiddenPoint throw (points hidden or removed before
// stay so, and the next prune or run removes the hidden ones).
JSON prune(const std::string& mount, std::optional<std::int64_t> keep,
           const std::optional<std::string>& token,
           const std::function<void(const std::string&)>& report);

// The text the confirmation token fingerprints:
// [<quoted mount>, <keep>, [<quoted id>, <quoted id>]].
std::string planText(const std::string& mount, std::int64_t keep,
                     const std::vector<std::string>& remove);
// The text in double quotes, escaped per UTF-16 code unit: \b \t \n \f \r \"
// and \\, printable ASCII as it stands, every other unit as \u and four
// lower-case hex digits (so every non-ASCII character is escaped).
std::string quotedText(const std::string& text);
// The first 16 hex digits of the SHA-256 of planText.
std::string token(const std::string& mount, std::int64_t keep,
                  const std::vector<std::string>& remove);

// A point folder library/Points/<id> and everything below it is removed in
// two steps, so that no reader ever lists a half-removed point:
//
// Takes the points out of the list: the path checks of every one first
// (nothing is renamed when one fails them), then each renamed to
// "Points/.removing-<id>" in the given order, "Points" synced after each
// rename. Throws EngineError "Unsafe recovery point path; nothing more was
// removed" when the library, "Points" or a point folder is a link or
// missing, a point is not a folder, or an id is not a plain visible name;
// otherwise the OSError of a rename or sync that fails.
void hidePoints(const std::string& library, const std::vector<std::string>& ids);
// Removes the folder of a point that hidePoints took out of the list,
// fd-relative, clearing the user-immutable flag of the entries this user
// owns first. The same EngineError when the library, "Points" or the folder
// is a link or missing; the OSError of a removal that fails.
void removeHiddenPoint(const std::string& library, const std::string& id);

// The name a point has while it is being removed.
inline constexpr const char* removingPrefix = ".removing-";
// The name of a point while a run writes it.
inline constexpr const char* pendingPrefix = ".pending-";

// Removes every folder directly in library/Points whose name starts with
// prefix and goes on after it (what a stopped prune or run left behind), as
// removeHiddenPoint removes a point. Nothing when the library or "Points" is
// missing or a link. OSError when a removal fails.
void removeLeftovers(const std::string& library, std::string_view prefix);
// The same for the folders directly in folder. A folder that a live process
// holds a lock on (an exclusive flock on the folder, as a library copy holds
// on its staging folder) is its own, and stays. With hideAs, each folder is
// first renamed to hideAs followed by its name and folder synced, so that a
// writer that took no lock (an older engine) finds its folder gone when it
// publishes instead of naming a half-removed one; a removal that stops half
// way then leaves a folder of that name.
void removeLeftovers(const LibraryFolder& folder, std::string_view prefix,
                     std::string_view hideAs = {});

// The pending points left in library/Points (see pendingPrefix) by runs that
// no longer write them, hidden first as removingPrefix + their name, then
// removed (see removeLeftovers). A run calls it while it holds the drive's
// lock, which every live run on the drive holds too.
void removePendingPoints(const std::string& library);

// Removes the folder name in parent and everything below it as
// removeHiddenPoint does, once it is out of the list of points. EngineError "Unsafe recovery
// point path; nothing more was removed" when it is missing, a link or no
// folder; the OSError of a removal that fails.
void removeFolder(const LibraryFolder& parent, const std::string& name);

// The low-space warnings, in order: "Less than 10% of the drive is free"
// when free is below lowFreeFraction of total, "Fewer than 2 full backups
// would still fit" when the latest backup is at least 1 byte and free is
// below lowFreePoints times it.
std::vector<std::string> spaceWarnings(std::int64_t total, std::int64_t free,
                                       std::int64_t latestBackupSize);

// (total, free) bytes of the volume holding path; (0, 0) when it cannot be read.
std::pair<std::int64_t, std::int64_t> diskUsage(const std::string& path);

}  // namespace Retention
