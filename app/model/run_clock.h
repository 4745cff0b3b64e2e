// RunClock: how long the running run has run, counted on the monotonic clock
// from the refresh that first saw it running with its start not ahead of the
// wall clock, so that a step of the wall clock during the run changes
// nothing. Holds no Qt objects and reads no clock: the model tells it the
// clocks at each refresh.
#pragma once

#include <QString>
#include <optional>

class RunClock {
 public:
  // A refresh at `steady` on the monotonic clock.
  void refreshed(double steady) { steady_ = steady; }
  // The run `runID` is running, started `sinceStart` seconds ago by the wall
  // clock. A run not seen running before is noted now, unless its start is
  // ahead of the wall clock (set back since the run began, which says
  // nothing of how long it has run): counting then begins once the clock has
  // passed it.
  void running(const QString& runID, double sinceStart);
  // No run is running: the next one is counted afresh.
  void stopped() { seen_.reset(); }
  // How long the run `runID` has run, in seconds; none unless it is the run
  // being counted.
  std::optional<double> seconds(const QString& runID) const;

 private:
  double steady_ = 0;
  // The run being counted: its id, the monotonic clock when it was first
  // seen and how long it had run by then.
  struct Seen {
    QString runID;
    double steadyAt = 0;
    double secondsAt = 0;
  };
  std::optional<Seen> seen_;
};
