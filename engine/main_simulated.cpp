// halvorn-engine-sim: the same engine on the simulated platform, whose volume
// facts come from the file named by HALVORN_SIMULATED_VOLUMES.
#include "backup/engine_main.h"
#include "foundation/simulated_platform.h"

int main(int argc, char** argv) { return engineMain(argc, argv, makeSimulatedPlatform); }
