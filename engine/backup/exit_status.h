// The exit statuses of halvorn-engine: how one process tells the app that
// started it how its action ended. The numbers are what the app reads, so
// they never change.
#pragma once

namespace ExitStatus {

enum Code : int {
  success = 0,
  failure = 1,
  // A wrong command line (the usage text on standard error).
  usage = 2,
  // An answer action's refusal or unavailable drive (the answer's "error").
  refused = 2,
  // "run", "audit": no approved drive to use, or it went away during the run.
  driveUnavailable = 69,
  // "run", "audit", "eject": another operation holds "global.lock"; for runs
  // also a former-edition job that is still running.
  busy = 75,
  // "run", "audit": the run was cancelled.
  cancelled = 130,
};

}  // namespace ExitStatus
