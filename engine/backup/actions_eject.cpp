// "eject": safe ejection of the connected trusted drive; prints its report
// lines and exits with its status.
#include "backup/actions.h"
#include "backup/eject.h"
#include "foundation/linux_eject.h"
#include "foundation/linux_platform.h"
#include "foundation/simulated_platform.h"

namespace Actions {
namespace {

// The platform's disk tool: the simulated platform answers ejections from its
// volumes file; on Linux the volume is unmounted (and its disk detached) by
// the steps of LinuxEject; otherwise the host's disk tool runs.
Eject::Ejector ejectorOf(EjectPlatform& platform) {
  if (auto* host = dynamic_cast<LinuxPlatform*>(&platform)) {
    return [root = host->root()](const std::string& device) {
      const auto run = [](const std::vector<std::string>& step, double seconds) {
        return Eject::runTool(step, seconds);
      };
      return LinuxEject::eject<Eject::Outcome>(root, device, run, Eject::ejectTimeout);
    };
  }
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
