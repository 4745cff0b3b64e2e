// Running the disk tool for ejection: one run with a time-out, its two output
// streams captured in unlinked temporary files and read after it ended.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/platform/platform.h"
#include "foundation/subprocess.h"

namespace Eject {

// One run of a tool.
using Outcome = EjectOutcome;

// The time one run of the disk tool may take, in seconds.
inline constexpr double ejectTimeout = 90;

// "timed out after 90 seconds": how the texts of a disk tool stopped at
// ejectTimeout end.
std::string timedOutText();

// How a disk tool past its time-out is stopped: SIGTERM, 5 s grace, SIGKILL,
// at most 10 s more before it is left behind.
inline const Subprocess::Stopping ejectStopping{5.0, 0.05, 10.0, {}};

// Runs arguments[0] with the arguments in the engine's process group,
// standard input from /dev/null and each output stream into its own unlinked
// temporary file. Past the time-out the tool alone is stopped as stopping
// says, and the answer is absent, whether or not it could be reaped. A tool
// that cannot start answers code -1 with standard error "<path> could not
// start"; missing temporary files answer code -1 with standard error "no
// temporary file". Output is decoded as UTF-8 with invalid sequences replaced.
std::optional<Outcome> runTool(const std::vector<std::string>& arguments, double timeout,
                               const Subprocess::Stopping& stopping = ejectStopping);

// "/usr/sbin/diskutil eject <device>" with the ejection time-out.
std::optional<Outcome> diskutilEject(const std::string& device);

}  // namespace Eject
