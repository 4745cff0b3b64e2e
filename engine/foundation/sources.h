// The backup sources: the entries under "sources" in the configuration, the
// rules every saved list obeys, the problems of a source's path, Git mirror
// discovery, slugs, path helpers and the four actions that show and change
// the list ("sources", "add-source", "remove-source", "enable-source").
//
// An entry is a SourceEntry: "name" (text), "type" ("image", "folder" or
// "git"), "path" (a full path), "enabled" (missing counts as enabled, else by
// isTruthy) and, for Git sources, "repos" (mirror names). Keys this unit does
// not know are carried through unchanged. Names compare lower-cased, by
// canonical equivalence. Every refusal is an EngineError; every change action
// checks everything before it writes, so a refused change leaves
// "settings.json" as it was.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.h"
#include "foundation/platform/platform.h"
#include "foundation/source_entry.h"

namespace BackupSources {

// The source types, in this order.
inline constexpr std::array<std::string_view, 3> types{"image", "folder", "git"};
bool isType(std::string_view text);

// The entries of a configuration. With a "sources" key its value alone
// decides (a list: objects are entries, anything else an empty entry; not a
// list: none). Without it, the legacy keys "vault", "documents" and "github"
// (when truthy) stand for the sources "Vault" (image), "Documents" (folder)
// and "Git" (git).
std::vector<SourceEntry> sourcesOf(const JSON& configuration);

// Throws EngineError with the first rule that an entry, in list order, breaks.
void validate(const std::vector<SourceEntry>& list);

// The problem of an entry's path: empty, or exactly one text ("is a link",
// "is on an external drive (not supported yet)", "not found", "is not a file",
// "is not a folder", "cannot be read", "has no Git mirrors (*.git)",
// "missing " + names).
std::vector<std::string> checkPath(const SourceEntry& entry);

// The mirror names of a Git entry: its non-empty "repos" list (text elements,
// stored order), else the folder's entries whose names end in ".git" and that
// are folders and not links, in code-point order. A listing failure is thrown
// as an OSError.
std::vector<std::string> gitRepos(const SourceEntry& entry);

// The validated entries that are enabled, in configuration order; EngineError
// when the list breaks a rule or none is enabled.
std::vector<SourceEntry> enabledSources(const JSON& configuration);

// A folder name for the source at index among the enabled sources:
// "%02d " + the name with every character that is not a letter, a number, a
// space, "-" or "_" replaced by "_", trimmed ("source" when that is empty).
std::string slug(int index, const std::string& name);

// True when stat (following links) reports a regular file.
bool isRegularFile(const std::string& path);

// The refusal of a folder source whose folder is, or contains, the state
// folder (a run would stage the staging folder into itself): the source's
// name + ": contains Halvorn Backup's own state folder". Folders are compared
// by identity after resolving links, so an alias of either cannot slip
// through; a state folder that does not exist yet is judged by its nearest
// existing parent.
std::optional<std::string> stateFolderProblem(const SourceEntry& entry, const std::string& state);

// The refusal of a folder source whose folder is, or contains, a drive's
// mount or a folder where drives are mounted (each backup would copy the
// drive's earlier points into the new one): the source's name + ": contains "
// + the folder + ", where backup drives are mounted". Folders that do not
// exist are passed over; the comparison is by identity, as above.
std::optional<std::string> driveProblem(const SourceEntry& entry,
                                        const std::vector<std::string>& folders);

// The refusal of a source of any type that lies on a drive, where each
// backup would copy the drive's own points into the next one: its path,
// links resolved, is at or below the mount of one of drives (not the system
// volume at "/", nor one reported internal), or at or below a backup library
// folder (a folder named "Halvorn Backup" that holds a trust marker,
// "Points" or "CURRENT.json"), wherever it is. The source's name + ": is on
// the drive "<volume name, else its mount>"; only this computer's own disk
// can be backed up", or + ": is inside the backup library " + that folder.
// Folders are compared by identity; a path that does not exist is passed
// over (checkPath reports it).
std::optional<std::string> onDriveProblem(const SourceEntry& entry,
                                          const std::vector<VolumeInfo>& drives);

// The folders a folder source must not hold: the platform's drive folders
// and the mounts of the configuration's trusted drives that are mounted now.
std::vector<std::string> backupDriveFolders(const JSON& configuration, Volumes& volumes);

// Validates the list, then writes it as "sources" into the state folder's
// "settings.json" (loaded through Settings::load, so the preset's other keys
// carry over), dropping the legacy source keys and turning a legacy "drive"
// into "drives" when that key is missing.
void save(const std::optional<std::string>& config, const std::string& state,
          const std::vector<SourceEntry>& list);

// {"sources": rows}: each entry with "enabled", "problems" and, for a usable
// Git source, "repoCount".
JSON list(const std::optional<std::string>& config, const std::string& state);

// Appends a new enabled source; {"added": name, "sources": count}. A folder
// source is refused when it holds the state folder or one of driveFolders
// (see driveProblem), any source when it lies on one of drives, the mounted
// volumes, or in a backup library (see onDriveProblem).
JSON add(const std::optional<std::string>& config, const std::string& state,
         const std::optional<std::string>& name, const std::optional<std::string>& kind,
         const std::optional<std::string>& path,
         const std::optional<std::vector<std::string>>& repos,
         const std::vector<std::string>& driveFolders = {},
         const std::vector<VolumeInfo>& drives = {});

// Removes every entry with the name; {"removed": name or null, "note": …}.
JSON remove(const std::optional<std::string>& config, const std::string& state,
            const std::optional<std::string>& name);

// Sets "enabled" of the first entry with the name; {"name", "enabled"}.
JSON enable(const std::optional<std::string>& config, const std::string& state,
            const std::optional<std::string>& name, bool enabled);

}  // namespace BackupSources
