// GitCopy: the copy of a Git mirror source (a folder of bare mirrors), and
// the restore of such a copy's archive, by the backup and the restore test.
//
// Every run makes fresh mirror clones of the source's mirrors in the staging
// folder, points each at its mirror's "origin" and fetches from it, so that
// the backup holds what the remote has now. When every clone's references
// equal those of the current point's item and that item's archive still
// verifies on the drive, the item is carried forward; otherwise the clones
// are packed into one archive, which is unpacked again and every repository
// in it checked before the archive becomes the component's item.
#pragma once

#include <string>

#include "backup/drive_copies.h"
#include "backup/run_context.h"
#include "backup/source_copy.h"
#include "foundation/json.h"

class GitCopy {
 public:
  explicit GitCopy(RunContext& run) : run(run), drive(run) {}

  // source: the source entry ("name", "path", "_slug", "repos"); previous:
  // the current point's item of the component, if any. The new item is
  // {"kind": "file", "sha256", "refs", "local"}, "refs" naming each
  // mirror's reference record (see GitRefs).
  WorkerResult copy(const JSON& source, const JSON* previous);
  // The reference record of the repository at path (see GitRefs).
  JSON refs(const std::string& repository);
  // Unpacks the archive into the new folder target after vetting every
  // member, then checks each repository that expected names (fsck, and its
  // references equal to expected's record): RuntimeFailure when one does
  // not.
  void restore(const std::string& archive, const std::string& target, const JSON& expected,
               const std::string& name);

 private:
  RunContext& run;
  DriveCopies drive;
};
