// The announcement of the model's content: one `contentChanged` per refresh
// or action outcome, and only when what the views are shown differs.
#include "backup_model.h"

BackupModel::Content BackupModel::content() const {
  Content c;
  c.drives = drives_;
  c.driveBusy = driveBusy_;
  c.driveMessage = driveMessage_;
  c.driveError = driveError_;
  c.run = run_;
  c.history = history_;
  c.activity = activity_;
  c.error = error_;
  c.launching = launching_;
  c.ejecting = ejecting_;
  c.usbConnected = usbConnected_;
  c.ejectMessage = ejectMessage_;
  c.sources = sources_;
  c.sourceBusy = sourceBusy_;
  c.sourceMessage = sourceMessage_;
  c.sourceError = sourceError_;
  c.points = points_;
  c.pointsError = pointsError_;
  c.pointsLoading = pointsLoading_;
  c.events = events_;
  c.restoreBusy = restoreBusy_;
  c.restoreMessage = restoreMessage_;
  c.restoreError = restoreError_;
  c.currentAction = currentAction_;
  c.finishing = finishing();
  c.runIsTest = runIsTest();
  c.restoreSighting = restoreSighting_;
  c.drivesKnown = drivesKnown_;
  // The date is part of the snapshot, so a new day alone makes the content differ and gets
  // announced.
  c.today = now().date();
  // Filled only while a run is going, so each change of the count makes the content differ.
  if (run_ && run_->status == QLatin1String("running")) c.runningElapsed = elapsed();
  return c;
}

// Inside a batch this only sets the flag, so several assignments don't each announce.
void BackupModel::contentAssigned() {
  contentDirty_ = true;
  if (batchDepth_ == 0) announceContent();
}

void BackupModel::announceContent() {
  contentDirty_ = false;
  Content now = content();
  if (now == announced_) return;
  // Stored before the signal goes out, so a slot that leads to another announcement is compared
  // with the content just sent.
  announced_ = std::move(now);
  emit contentChanged();
}
