// halvorn-engine: the engine on the host system's platform.
#include "backup/engine_main.h"
#include "foundation/platform/system_platform.h"

int main(int argc, char** argv) {
  return engineMain(argc, argv, makeSystemPlatform);
}
