// halvorn-engine-sim: the same engine on the simulated platform, whose volume
// facts come from the file named by HALVORN_SIMULATED_VOLUMES.
//
// For fault tests it also stops itself where it is told to, at a step of
// publishing (see RunObserver::publishStep for the step names), at
// "command", after the first child process or file copy of the run ended
// well (in a restore test, the first item's restore), or at "final", right
// after the final run record is written:
//   HALVORN_SIM_KILL_AT=<step>  the process raises SIGKILL there, as if the
//                               engine crashed (the page cache survives it);
//   HALVORN_SIM_STOP_AT=<step>  the process raises SIGSTOP there and goes on
//                               when it gets SIGCONT.
// Each acts at the first time the step is reached. halvorn-engine has neither.
#include <csignal>
#include <cstdlib>
#include <string>

#include "backup/backup_engine.h"
#include "backup/engine_main.h"
#include "foundation/platform/simulated/simulated_platform.h"

namespace {

void stopAtRequestedSteps() {
  const char* kill = std::getenv("HALVORN_SIM_KILL_AT");
  const char* stop = std::getenv("HALVORN_SIM_STOP_AT");
  if (!kill && !stop) return;
  const std::string killAt = kill ? kill : "";
  const std::string stopAt = stop ? stop : "";
  // Each run gets its own copy, so each stops at the first time it reaches the step.
  RunObserver::forEveryRun().publishStep = [killAt, stopAt, stopped = false](
                                               RunContext&, const std::string& step) mutable {
    if (step == killAt) std::raise(SIGKILL);
    if (step == stopAt && !stopped) {
      stopped = true;
      std::raise(SIGSTOP);
    }
  };
  if (stopAt == "final")
    RunObserver::forEveryRun().recordFinal = [](RunContext&) { std::raise(SIGSTOP); };
  if (stopAt == "command") {
    RunObserver::forEveryRun().commandEnded = [stopped = false](RunContext&,
                                                                const std::string&) mutable {
      if (stopped) return;
      stopped = true;
      std::raise(SIGSTOP);
    };
  }
}

}  // namespace

int main(int argc, char** argv) {
  stopAtRequestedSteps();
  return engineMain(argc, argv, makeSimulatedPlatform);
}
