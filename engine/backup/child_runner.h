// The run's child-process runner. Each tool leads its own session and
// process group, reads /dev/null, writes standard output and error into one
// pipe that the runner empties while it waits (so what a tool says is kept
// even when a disk is full), and inherits only the run's locks ("global.lock"
// as descriptor 3, the drive's ".lock" as 4 once the run holds it), so they
// stay held while any of its processes lives. The runner
// polls for its end with a growing pause (cut short when the child ends, so
// a short tool costs no more than it runs), asks the run between polls
// whether it still wants the tool, writes a heartbeat event every few
// seconds, and stops the whole group on a time-out, a cancellation or a lost
// drive. A child that outlives the stop's hard deadline is left behind and
// noted, so that the locks are taken from it when the run ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/fd.h"
#include "foundation/subprocess.h"

// The time limit, in seconds, of a tool that works through a whole source or
// copy of one (a tree copy, a Git clone, archive or listing): half an hour.
inline constexpr double commandLimit = 1800;
// The time limit, in seconds, of the platform's flush of a drive's writes.
inline constexpr double flushLimit = 300;

class ChildRunner {
 public:
  // The waiting times, in seconds. The defaults are the engine's; tests
  // shorten them.
  struct Timings {
    double heartbeat = 5.0;   // at least this long between heartbeat events
    double maxPause = 0.150;  // longest pause between asks while a child runs
    // Stopping a child: SIGTERM, 5 s grace, SIGKILL, 10 s to be reaped.
    Subprocess::Stopping stopping{5.0, 0.05, 10.0, {}};
  };

  // What the runner asks of the run it serves.
  struct Run {
    // Before each tool starts; a failure keeps it from starting.
    std::function<void()> check;
    // Between polls while a tool runs; a failure (Cancelled, Disconnected)
    // stops the tool and is passed on.
    std::function<void()> stillWanted;
    // One event of the run (stage, detail).
    std::function<void(const std::string&, const std::string&)> event;
    // A tool ended well under the stage text.
    std::function<void(const std::string&)> ended;
  };

  explicit ChildRunner(Run run) : run_(std::move(run)) {}
  ChildRunner(const ChildRunner&) = delete;
  ChildRunner& operator=(const ChildRunner&) = delete;

  // Runs one tool (absolute path first) under a stage text and a time limit
  // in seconds; returns its standard output and standard error together.
  // Fails with what check or stillWanted throw, RuntimeFailure "<stage>
  // timed out" or "<stage> failed (exit <code>)" (then ": " and the tool's
  // last meaningful output line, when it wrote one), or OSError.
  // "/usr/bin/git" gets "-c gc.auto=0 -c maintenance.auto=false" inserted
  // after it. workingFolder (when not -1): the open folder the tool starts
  // in, for tools handed relative paths into it.
  std::string command(const std::vector<std::string>& args, const std::string& stage,
                      double timeout, int workingFolder = -1);
  // One tool for commandsInOrder.
  struct Command {
    std::vector<std::string> args;
    std::string stage;
    double timeout;
  };
  // command() for each tool of the list, up to together of them running at
  // once, started in list order. Each is waited for in list order as
  // command() waits (check, its stage's event, heartbeats, its time limit
  // counted from its start) and after(index, output) runs as its turn ends,
  // so the events and the first failure are those of the tools run one after
  // another with after between. A failure stops every tool still running.
  void commandsInOrder(const std::vector<Command>& commands, std::size_t together,
                       const std::function<void(std::size_t, std::string)>& after);
  // A chain of tools, each chosen when the one before it ended well: called
  // with the output of the tool before (absent at the start), it gives the
  // next tool, or absent when the chain is done. It may throw to end the
  // chain with that failure. It runs on the caller's thread, but whenever
  // the tool before it ends, so it may neither emit events nor run tools.
  using Chain = std::function<std::optional<Command>(const std::optional<std::string>& output)>;
  // Runs the chains, up to together of them under way at once, started in
  // list order. Each chain's tools are waited for in list order as command()
  // waits (check, the stage's event, heartbeats, the time limit counted from
  // the tool's start, ended) when its turn comes, so the events and the
  // first failure are those of the chains run one after another; a tool
  // that ended before its turn is reported then. A failure stops every tool
  // still running.
  void chainsInOrder(const std::vector<Chain>& chains, std::size_t together);
  // Starts a child leading a new session and process group: stdin /dev/null,
  // stdout and stderr on output, locks inherited as descriptors 3, 4, ...,
  // every other descriptor closed; started in workingFolder
  // when not -1. OSError on failure.
  Subprocess spawn(const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& environment, int output,
                   int workingFolder = -1) const;

  Timings timings;
  // The locks the run holds, in the order taken: "global.lock", then the
  // drive's ".lock".
  std::vector<int> locks;
  // Set when a stopped child outlived the stop's hard deadline (stuck in the
  // kernel).
  bool childLeftBehind = false;

 private:
  struct Running;
  struct Link;
  class ChainsRun;
  // command()'s start of a tool, and its wait for the end. Between its polls
  // await calls alongside (when set), which tends other tools and gives
  // those still running, so that their ends cut the pauses short too.
  Running launch(const std::vector<std::string>& args, int workingFolder = -1);
  std::string await(Running& running, const std::string& stage, double timeout,
                    const std::function<std::vector<const Subprocess*>()>& alongside = nullptr);
  // The output of a tool that has ended, or its failure.
  std::string result(Running& running, const std::string& stage);
  // Whether a tool that is not awaited has ended (or was stopped at its time
  // limit); its output or failure is kept in the link.
  bool settle(Link& link);
  // Stops a running child, noting a child left behind.
  void stop(Subprocess& child);

  Run run_;
};
