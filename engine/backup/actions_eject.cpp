// Placeholder until this action lands: it refuses, never pretends to work.
#include <cstdio>

#include "backup/actions.h"

namespace Actions {
int eject(const Invocation&, const JSON&) {
  std::fputs("halvorn-engine: the action \"eject\" is not available in this build\n", stderr);
  return 1;
}
}  // namespace Actions
