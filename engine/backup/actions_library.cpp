// Placeholder until these actions land: they refuse, never pretend to work.
#include "backup/actions.h"
#include "foundation/errors.h"

namespace Actions {
JSON copyLibrary(const Invocation&) { throw RuntimeFailure("The action \"copy-library\" is not available in this build"); }
}  // namespace Actions
