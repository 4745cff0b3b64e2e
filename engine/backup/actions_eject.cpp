// "eject [--uuid U]": safe ejection of the connected trusted drive (or of the
// trusted drive U) with the platform's disk tool; prints its report lines and
// exits with its status.
#include "backup/actions.h"
#include "backup/safe_eject.h"

namespace Actions {

int eject(const Invocation& call, const JSON& settings) {
  return Eject::safeEject(settings, call.state, call.platform(), call.value("uuid"));
}

}  // namespace Actions
