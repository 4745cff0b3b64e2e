// Placeholder until these actions land: they refuse, never pretend to work.
#include "backup/actions.h"
#include "foundation/errors.h"

namespace Actions {
JSON drives(const Invocation&) { throw RuntimeFailure("The action \"drives\" is not available in this build"); }
JSON trust(const Invocation&) { throw RuntimeFailure("The action \"trust\" is not available in this build"); }
JSON untrust(const Invocation&) { throw RuntimeFailure("The action \"untrust\" is not available in this build"); }
JSON setRole(const Invocation&) { throw RuntimeFailure("The action \"set-role\" is not available in this build"); }
JSON mark(const Invocation&) { throw RuntimeFailure("The action \"mark\" is not available in this build"); }
}  // namespace Actions
