// The platform's flush of written data runs as one of the run's own children.
#include "backup/backup_engine.h"
#include "foundation/platform.h"

void EnginePlatform::flush(BackupEngine& engine) {
  engine.command({"/bin/sync"}, "Flushing verified USB writes", 300);
}
