// The entry point shared by halvorn-engine and halvorn-engine-sim: parses the
// command line, runs one action, prints at most one answer line and returns
// the exit status.
#pragma once

#include "backup/invocation.h"

int engineMain(int argc, char** argv, PlatformFactory factory);
