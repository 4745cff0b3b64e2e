// The process-wide cancel flag that SIGINT and SIGTERM set during a backup run
// or restore test. It is 0 at start; only signalCancel stores 1 into it. The
// run's checks and the child-process wait loop poll it like the cancel marker.
#pragma once

#include <csignal>

extern volatile std::sig_atomic_t engineSignalCancel;

// The handler of SIGINT and SIGTERM for "run" and "audit": sets
// engineSignalCancel to 1 and does nothing else.
extern "C" void signalCancel(int signal);

// Installs signalCancel for SIGINT and SIGTERM.
void installSignalCancel();
