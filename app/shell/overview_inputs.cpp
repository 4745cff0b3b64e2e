#include "overview_inputs.h"

#include "backup_model.h"
#include "engine_outcome.h"

namespace {
double finishedOrStarted(const RunStatus& run) {
  return run.finished.value_or(run.started);
}
}  // namespace

OverviewInputs overviewInputs(const BackupModel& model) {
  OverviewInputs in;
  // A run whose final record is written is over for the user, though its
  // engine may still be tidying up.
  in.isRunning = model.isRunning() && !model.finishing();
  in.ejecting = model.ejecting();
  if (const auto drive = model.connectedDrive()) in.driveName = drive->name;
  // An ejection names the drive it is for, which need not be the first one.
  if (const auto ejected = model.ejectingDrive()) in.driveName = ejected->name;
  if (const auto progress = model.progress())
    in.progress =
        OverviewInputs::Progress{progress->kind == RunProgress::Kind::test,
                                 int(progress->items.size()), progress->done(), progress->saving};
  // Only a running record counts time: a finished one's duration is not how
  // long the next run has been starting.
  if (model.run() && model.run()->state == RunStatus::State::running) in.elapsed = model.elapsed();
  if (const auto problem = model.problemRun())
    in.problem =
        OverviewInputs::Problem{problem->state, failureSentence(problem->detail), model.runIsTest(),
                                testVerdict(*problem) == TestVerdict::damaged};
  if (const auto damage = model.damageSeen())
    in.damage = OverviewInputs::Damage{damage->restoredCopy, damage->detail};
  if (model.run()) in.spaceWarning = model.run()->spaceWarning;
  // With two drives connected, "your drive" could be either: the one that
  // holds the run's point is named.
  if (in.spaceWarning && model.connectedTrustedDrives().size() > 1)
    if (const auto drive = model.libraries().holding(model.run()->runID))
      in.spaceDrive = drive->name;
  if (const auto last = model.lastBackupRun()) {
    in.hasLastBackup = true;
    in.lastBackupTime = finishedOrStarted(*last);
  }
  if (const auto test = model.lastTestRun()) in.lastTestTime = finishedOrStarted(*test);
  in.daysSinceTest = model.daysSinceTest();
  in.remindTest = model.defaults().value(QStringLiteral("remindTest"));
  in.now = model.nowSeconds();
  return in;
}

OverviewState overviewState(const BackupModel& model) {
  return OverviewState::compute(overviewInputs(model));
}
