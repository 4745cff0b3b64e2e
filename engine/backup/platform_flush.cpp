// The platform's flush of written data runs as one of the run's own children.
#include "backup/backup_engine.h"
#include "foundation/platform.h"

void EnginePlatform::flush(BackupEngine& engine) {
#ifdef __linux__
  // sync(2) reports nothing; "sync -f" syncs the drive's file system
  // (syncfs) and fails with its writeback errors, so a drive that could not
  // write what the run gave it fails the step instead of passing as flushed.
  if (engine.mount) {
    engine.command({"/bin/sync", "-f", "--", *engine.mount}, "Flushing verified USB writes", 300);
    return;
  }
#endif
  engine.command({"/bin/sync"}, "Flushing verified USB writes", 300);
}
