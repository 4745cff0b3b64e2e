// Copying a whole backup library to a new drive ("copy-library"): the library
// and the extra top-level items of "libraryExtras" are copied into a private
// ".pending-library-" folder on the new drive, flushed, compared entry by entry
// with the source, and only then moved to their final names.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.h"
#include "foundation/platform/platform.h"

namespace Drives {

// The start of the name of the folder a library is copied into.
inline constexpr std::string_view pendingLibraryPrefix = ".pending-library-";

// Copies one tree (source path, destination path that does not exist yet);
// answers whether the copy succeeded.
using TreeCopy = std::function<bool(const std::string& source, const std::string& destination)>;
// Takes one progress text.
using Report = std::function<void(const std::string& text)>;

// "Halvorn Backup", then each "libraryExtras" entry not listed yet (a missing
// or non-list value counts as empty). EngineError "libraryExtras holds
// top-level names only" when an entry is not a non-empty text without "/"
// that does not begin with ".".
std::vector<std::string> libraryItems(const JSON& cfg);

// Runs a tree-copy command (argv[0] is the tool's path) with standard output
// and error discarded, waits for it without a time-out and answers whether it
// exited with status 0; a tool that cannot start answers false. No deadline:
// a copy takes as long as its data, and ending the action's process group
// ends the tool with it.
bool runTreeCopy(const std::vector<std::string>& command);

// The library copy. config and state locate the settings; lockDir holds
// "global.lock" (the state folder when absent). Checks both drives (the source
// must be trusted, connected, usable and hold its trust marker when its entry
// records one; the new drive must be usable and have none of the names),
// then, under the global lock, removes the new drive's ".pending-library-"
// folders of earlier copies, copies, flushes, compares and publishes.
// Answers {"copied": [items, the library as "Halvorn Backup"], "files": n,
// "entries": n}. Refusals are EngineError (Disconnected for a source that
// lacks its trust marker); a failure after the staging folder was made is
// preceded by the report "Copy stopped; the incomplete copy is in <name> on
// the new drive" and leaves that folder in place.
JSON copyLibrary(const std::optional<std::string>& config, const std::string& state,
                 const std::string& sourceUUID, const std::string& destUUID, Volumes& volumes,
                 const std::optional<std::string>& lockDir, const Report& report,
                 const TreeCopy& copy);

}  // namespace Drives
