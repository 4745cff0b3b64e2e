// The process-wide cancel flag of a run: 0 at start, set to 1 only by the
// SIGINT and SIGTERM handler that the actions "run" and "audit" install. The
// run's checks and the child-process wait loop read it.
#pragma once

#include <csignal>

extern volatile std::sig_atomic_t engineSignalCancel;
