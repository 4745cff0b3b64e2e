// The body of a backup: placeholder until the source workers and publishing
// land. It refuses rather than report a backup that did not happen.
#include "backup/backup_engine.h"
#include "foundation/errors.h"

void BackupEngine::backup(const RunStart&) {
  throw RuntimeFailure("Backing up sources is not available in this build");
}
