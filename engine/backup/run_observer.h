// What a test of the engine may watch of a run: each member, when set, is
// called as the run reaches its point, and may act there (stop the process,
// change the drive). halvorn-engine sets none; halvorn-engine-sim sets
// publishStep when its environment asks it to stop or die at a step.
#pragma once

#include <functional>
#include <string>

class RunContext;

struct RunObserver {
  // A disk-image source is about to be read.
  std::function<void(RunContext&)> imageStarting;
  // A disk-image source was hashed (and, where its item may be carried
  // forward, the copy on the drive read back); nothing is decided yet.
  std::function<void(RunContext&)> imageHashed;
  // A child process (or a disk image's copy) ended well under the stage text.
  std::function<void(RunContext&, const std::string& stage)> commandEnded;
  // Publishing is about to start.
  std::function<void(RunContext&)> publishing;
  // Publishing reached one of its steps, in this order: "pending" (the
  // pending folder exists), per copied item "copied" and "verified",
  // "publishing" (cancellation deferred), "manifest" (written into the
  // pending folder), "flushed", "renamed" (the point has its final name),
  // "history" (the replaced "CURRENT.json" kept), "current" (the new
  // "CURRENT.json" written) and "published" (flushed, drive confirmed).
  std::function<void(RunContext&, const std::string& step)> publishStep;
  // The final run record has been written; the process goes on to let go
  // of the lock and exit.
  std::function<void(RunContext&)> recordFinal;

  // The observer every run of this process starts with (a copy of
  // it). Only halvorn-engine-sim sets it, and only when asked to by its
  // environment.
  static RunObserver& forEveryRun() {
    static RunObserver observer;
    return observer;
  }
};
