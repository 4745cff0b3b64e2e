// ImageCopy: the copy of a disk-image source (one regular file that is no
// link and no attached disk image).
//
// The current point's item is carried forward when the source hashes as
// its "sha256" and its copy on the drive still does (read on a thread of
// its own while the source is hashed); otherwise the source is copied into
// its staging folder, hashed as it is copied. Either way the source must
// not change, nor be attached, while it is read: RuntimeFailure "<name>
// changed during verification" / "<name> changed during backup or copy
// verification failed: ..." when it did.
#pragma once

#include "backup/drive_copies.h"
#include "backup/run_context.h"
#include "backup/source_copy.h"
#include "foundation/json.h"

class ImageCopy {
 public:
  explicit ImageCopy(RunContext& run) : run(run), drive(run) {}

  // source: the source entry ("name", "path", "_slug"); previous: the
  // current point's item of the component, if any. The new item is
  // {"kind": "file", "sha256", "local"}.
  WorkerResult copy(const JSON& source, const JSON* previous);

 private:
  RunContext& run;
  DriveCopies drive;
};
