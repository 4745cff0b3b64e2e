// "eject [--uuid U]": safe ejection of the connected trusted drive (or of the
// trusted drive U) with the platform's disk tool; prints its report lines and
// exits with its status.
#include "backup/actions.h"
#include "backup/answer.h"
#include "backup/backup_engine.h"
#include "backup/safe_eject.h"

namespace Actions {

int eject(const Invocation& call, const JSON& settings, std::exception_ptr unreadable) {
  if (!unreadable)
    return Eject::safeEject(settings, call.state, call.platform(), call.value("uuid"));
  const int status = Eject::refuse(unreadable, call.state, call.platform());
  Answer::printErrorLine("halvorn-engine: " + BackupEngine::describe(unreadable));
  return status;
}

}  // namespace Actions
