/*
 * Adds the monotonic time since a run was noted to its age then: noted at 100 aged 5, it reads 35
 * at 130.
 */
#include "run_clock.h"

void RunClock::running(const QString& runID, double sinceStart) {
  if (seen_ && seen_->runID == runID) return;
  seen_.reset();
  if (sinceStart >= 0) seen_ = Seen{runID, steady_, sinceStart};
}

std::optional<double> RunClock::seconds(const QString& runID) const {
  if (!seen_ || seen_->runID != runID) return std::nullopt;
  return seen_->secondsAt + (steady_ - seen_->steadyAt);
}
