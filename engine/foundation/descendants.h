// The processes a run's tools leave behind. A tool that daemonises (a Git
// helper that calls setsid, a credential cache) leaves the session and
// process group the runner stops, yet it inherited the run's descriptors,
// "global.lock" among them: left alone it would hold the lock after the run
// and refuse every later run, prune and ejection.
//
// adopt() makes this process the reaper of its orphaned descendants, so such
// a daemon stays a descendant (its parent becomes this process, not the
// system's first process) and stopAll() can find it when the run ends. Part
// of the child-process home with Subprocess, whose Stopping bound it uses.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

#include "foundation/subprocess.h"

namespace Descendants {

// Makes this process the reaper of its orphaned descendants (Linux:
// PR_SET_CHILD_SUBREAPER). False where the system has no such thing: an
// orphan then goes to the system's first process and is out of reach.
bool adopt();

// Every living descendant of this process (children, their children, ...),
// zombies left out; an ended child of this process is reaped on the way.
// Empty where the system cannot list processes.
std::vector<pid_t> living();

struct Stopped {
  std::size_t found = 0;       // distinct descendants met while stopping
  std::size_t leftBehind = 0;  // still alive past the hard deadline
};

// Stops every descendant of this process as Subprocess::stop stops a child:
// SIGTERM, up to stopping.grace seconds for them to end (polling every
// stopping.poll seconds), SIGKILL, up to stopping.hardDeadline seconds more.
// A descendant that appears meanwhile (an orphan handed over when its parent
// ended) gets the signal of the phase it appears in. Ended children are
// reaped. Never fails; returns at once when there is none. Every process
// started before the call that the caller still needs must be waited for
// first: it is stopped too.
Stopped stopAll(const Subprocess::Stopping& stopping);

}  // namespace Descendants
