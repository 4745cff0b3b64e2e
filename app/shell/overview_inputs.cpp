#include "overview_inputs.h"

#include "backup_model.h"

namespace {
double finishedOrStarted(const RunStatus& run) { return run.finished.value_or(run.started); }
}  // namespace

OverviewInputs overviewInputs(const BackupModel& model) {
  OverviewInputs in;
  in.isRunning = model.isRunning();
  in.ejecting = model.ejecting();
  if (const auto drive = model.connectedDrive()) in.driveName = drive->name;
  if (const auto progress = model.progress())
    in.progress = OverviewInputs::Progress{progress->kind == RunProgress::Kind::test, int(progress->items.size()),
                                           progress->done(), progress->saving};
  in.elapsed = model.elapsed();
  if (const auto problem = model.problemRun())
    in.problem = OverviewInputs::Problem{problem->status, problem->detail};
  if (model.run()) in.spaceWarning = model.run()->spaceWarning;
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
