// The exit statuses of halvorn-engine as the app reads them: how the engine
// tells the app that started it how an action ended. The same numbers as the
// engine's own list, which never change.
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
  // "run", "audit", "eject": another operation holds the engine's lock.
  busy = 75,
  // "run", "audit": the run was cancelled.
  cancelled = 130,
};

}  // namespace ExitStatus
