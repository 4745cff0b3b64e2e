// Placeholder until these actions land: they refuse, never pretend to work.
#include "backup/actions.h"
#include "foundation/errors.h"

namespace Actions {
JSON points(const Invocation&) { throw RuntimeFailure("The action \"points\" is not available in this build"); }
JSON planPrune(const Invocation&) { throw RuntimeFailure("The action \"plan-prune\" is not available in this build"); }
JSON prune(const Invocation&) { throw RuntimeFailure("The action \"prune\" is not available in this build"); }
}  // namespace Actions
