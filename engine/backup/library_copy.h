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

// How one tree copy ended: done, or not, with the end of its failure text
// ("Copying <item> failed" and detail: see Subprocess::failureDetail; empty
// when nothing more is known).
struct CopyOutcome {
  // Implicit: a copy that only knows whether it worked answers a bool.
  CopyOutcome(bool done) : done(done) {}
  static CopyOutcome failed(std::string detail) {
    CopyOutcome outcome(false);
    outcome.detail = std::move(detail);
    return outcome;
  }
  explicit operator bool() const { return done; }
  bool done;
  std::string detail;
};

// Copies one tree (source path, destination path that does not exist yet).
using TreeCopy =
    std::function<CopyOutcome(const std::string& source, const std::string& destination)>;
// Takes one progress text.
using Report = std::function<void(const std::string& text)>;

// "Halvorn Backup", then each "libraryExtras" entry not listed yet (a missing
// or non-list value counts as empty). EngineError "libraryExtras holds
// top-level names only" when an entry is not a non-empty text without "/"
// that does not begin with ".".
std::vector<std::string> libraryItems(const JSON& cfg);

// Runs a tree-copy command (argv[0] is the tool's path) with standard output
// and error kept in a private unlinked file, waits for it without a time-out
// and answers whether it exited with status 0, else why not (its exit code
// or signal and what it said last, or ": " and the error of a tool that
// cannot start). No deadline: a copy takes as long as its data, and ending
// the action's process group ends the tool with it.
CopyOutcome runTreeCopy(const std::vector<std::string>& command);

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
