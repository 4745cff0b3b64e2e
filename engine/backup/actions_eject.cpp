// "eject": safe ejection of the connected trusted drive; prints its report
// lines and exits with its status.
#include "backup/actions.h"
#include "backup/eject.h"
#include "foundation/simulated_platform.h"

namespace Actions {
namespace {

// The platform's disk tool: the simulated platform answers ejections from its
// volumes file; the host's platform runs the disk tool.
Eject::Ejector ejectorOf(EjectPlatform& platform) {
  auto* simulated = dynamic_cast<SimulatedPlatform*>(&platform);
  if (!simulated) return Eject::diskutilEject;
  return [simulated](const std::string& device) -> std::optional<Eject::Outcome> {
    const auto answer = simulated->eject(device);
    if (!answer) return std::nullopt;
    return Eject::Outcome{answer->code, answer->output, answer->errorOutput};
  };
}

}  // namespace

int eject(const Invocation& call, const JSON& settings) {
  EjectPlatform& platform = call.platform();
  return Eject::safeEject(settings, call.state, platform, ejectorOf(platform));
}

}  // namespace Actions
