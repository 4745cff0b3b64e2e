// BackupRun: the body of a backup, after the shared start of the run.
//
// Sources that would copy the state folder or a drive into the new point
// are refused before anything is copied. Every enabled source, in
// configuration order, goes to the copy of its kind (ImageCopy, FolderCopy,
// GitCopy), which carries the current point's item forward after verifying
// it again or stages a verified new copy; when anything was staged, a new
// recovery point is published (Publisher). Sets the record's "status" to
// "completed" or "unchanged"; throws the first failure (in its source).
#pragma once

#include "backup/run_context.h"
#include "backup/run_start.h"

class BackupRun {
 public:
  explicit BackupRun(RunContext& run) : run(run) {}

  void backup(const RunStart& start);

 private:
  RunContext& run;
};
