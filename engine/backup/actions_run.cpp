// Placeholder until these actions land: they refuse, never pretend to work.
#include <cstdio>

#include "backup/actions.h"

namespace Actions {
int run(const Invocation& call, const JSON&, bool) {
  std::fprintf(stderr, "halvorn-engine: the action \"%s\" is not available in this build\n",
               call.action.c_str());
  return 1;
}
int cancel(const Invocation&) { return 1; }
}  // namespace Actions
