// The body of a restore test: placeholder until it lands. It refuses rather
// than report a test that did not happen.
#include "backup/backup_engine.h"
#include "foundation/errors.h"

void BackupEngine::restoreTest(const RunStart&) {
  throw RuntimeFailure("Restore tests are not available in this build");
}
