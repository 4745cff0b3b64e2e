// The recovery-point actions "points", "plan-prune" and "prune": choose the
// drive, run the summary, plan or prune on it, and name the drive in the
// answer.
#include <optional>
#include <string>
#include <utility>

#include "backup/actions.h"
#include "backup/command_line.h"
#include "backup/drive_lock.h"
#include "backup/global_lock.h"
#include "backup/retention.h"
#include "foundation/drives.h"
#include "foundation/errors.h"
#include "foundation/settings.h"

namespace Actions {
namespace {

// The drive named by "--uuid": a trusted entry with that UUID whose volume
// is approved now and, when the entry records a trust-marker digest, holds
// that marker, so a look-alike drive with the same UUID is never used.
std::pair<std::string, JSON> namedDrive(const JSON& settings, const std::string& uuid,
                                        Volumes& volumes) {
  for (const JSON& entry : Drives::trustedDrives(settings)) {
    if (!Drives::sameUuid(Drives::uuidOf(entry), uuid)) continue;
    std::string mount = Drives::approvedMount(entry, volumes);
    Drives::requireMarker(entry, mount);
    return {std::move(mount), entry};
  }
  throw EngineError("That drive is not trusted");
}

enum class Retain { points, plan, prune };

// Chooses the drive, runs the action on it and adds "drive": the chosen
// entry's "name" as the settings hold it, or null.
JSON retentionCommand(const Invocation& call, Retain action) {
  const JSON settings = Settings::load(call.config, call.state);
  const auto uuid = call.value("uuid");
  const auto [mount, entry] = uuid ? namedDrive(settings, *uuid, call.volumes())
                                   : Drives::selectDrive(settings, call.volumes());
  std::optional<std::int64_t> keep;
  if (auto value = call.value("keep")) keep = CommandLine::parseInteger(*value);

  JSON answer;
  switch (action) {
    case Retain::points:
      answer = Retention::summary(mount);
      break;
    case Retain::plan:
      answer = Retention::plan(mount, keep);
      break;
    case Retain::prune: {
      const std::string busy = "A backup or another operation is running";
      auto lock = GlobalLock::tryAcquire(call.platform(), call.state);
      if (!lock) throw EngineError(busy);
      // Engines of other data folders meet at the drive's own lock.
      const auto driveLock = DriveLock::forLibrary(Drives::libraryPath(mount), busy);
      answer = Retention::prune(mount, keep, call.value("token"), printProgress);
      break;
    }
  }
  const JSON* name = entry.get("name");
  answer.set("drive", name ? *name : JSON());
  return answer;
}

}  // namespace

JSON points(const Invocation& call) {
  return retentionCommand(call, Retain::points);
}
JSON planPrune(const Invocation& call) {
  return retentionCommand(call, Retain::plan);
}
JSON prune(const Invocation& call) {
  return retentionCommand(call, Retain::prune);
}

}  // namespace Actions
