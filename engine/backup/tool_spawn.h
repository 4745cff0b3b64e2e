// Starting the platform tools that the library copy and ejection run outside
// the backup run's own runner: posix_spawn with an argument vector (never a
// shell), the engine's own environment, standard input from /dev/null, and no
// inherited descriptor besides the three standard ones (every descriptor the
// engine opens is close-on-exec).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ToolSpawn {

// Starts argv[0] with argv as its argument list. Standard output and error go
// onto outFd and errFd, or to the null device where one is -1. The tool stays
// in the engine's process group. Returns its process id, or -1 when it could
// not be started (also for an empty argv or an argument holding U+0000).
pid_t start(const std::vector<std::string>& argv, int outFd = -1, int errFd = -1);

// Waits for the tool to end (blocking). Returns its exit status, or minus the
// number of the signal that ended it.
int wait(pid_t pid);

// The exit status of a wait status as above.
int code(int waitStatus);

}  // namespace ToolSpawn
