// Placeholder until these actions land: they refuse, never pretend to work.
#include "backup/actions.h"
#include "foundation/errors.h"

namespace Actions {
JSON sources(const Invocation&) { throw RuntimeFailure("The action \"sources\" is not available in this build"); }
JSON addSource(const Invocation&) { throw RuntimeFailure("The action \"add-source\" is not available in this build"); }
JSON removeSource(const Invocation&) { throw RuntimeFailure("The action \"remove-source\" is not available in this build"); }
JSON enableSource(const Invocation&) { throw RuntimeFailure("The action \"enable-source\" is not available in this build"); }
}  // namespace Actions
