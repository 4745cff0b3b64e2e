// Placeholder until this action lands: it refuses, never pretends to work.
#include <cstdio>

#include "backup/actions.h"

namespace Actions {
int copyWorker(const Invocation&) {
  std::fputs("copy-worker: not available in this build\n", stderr);
  return 1;
}
}  // namespace Actions
