// Placeholder entry point until the command line lands.
#include "backup/engine_main.h"

#include <cstdio>

int engineMain(int, char**, PlatformFactory) {
  std::fputs("halvorn-engine: the command line is not available in this build\n", stderr);
  return 1;
}
