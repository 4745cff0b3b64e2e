// The run's child-process runner: BackupEngine::command and spawn.
//
// A child leads its own session and process group, reads /dev/null, writes
// standard output and error into one unlinked temporary file, and inherits
// only "global.lock" (as descriptor 3), so the lock stays held while any of
// its processes lives. The engine polls for its end with a growing pause
// (cut short when the child ends, so a short tool costs no more than it
// runs), checking for cancellation and the drive's identity between polls,
// writes a heartbeat event every few seconds, and stops the whole group on a
// time-out, a cancellation or a lost drive. A child that outlives the stop's
// hard deadline is left behind and the run notes it, so that the lock is
// taken from it when the run ends.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>

#include "backup/backup_engine.h"
#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/subprocess.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The engine's environment with the five fixed entries of every child.
std::map<std::string, std::string> childEnvironment() {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    if (equals == std::string::npos) continue;
    environment.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  environment["GIT_TERMINAL_PROMPT"] = "0";
  environment["GIT_CONFIG_NOSYSTEM"] = "1";
  environment["PATH"] = "/opt/homebrew/bin:/usr/bin:/bin:/usr/sbin:/sbin";
  environment["COPYFILE_DISABLE"] = "0";
  environment["GIT_SSH_COMMAND"] = "/usr/bin/ssh -oBatchMode=yes -oConnectTimeout=20";
  return environment;
}

}  // namespace

Subprocess BackupEngine::spawn(const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& environment, int output) {
  Subprocess::Setup setup;
  setup.arguments = args;
  setup.environment.emplace();
  setup.environment->reserve(environment.size());
  for (const auto& [name, value] : environment) setup.environment->push_back(name + "=" + value);
  setup.output = output;
  setup.errors = output;
  setup.passedOn = lockFD;
  setup.newSession = true;
  return Subprocess::start(setup);
}

void BackupEngine::stopChild(Subprocess& child) {
  if (!child.stop(runnerTimings.stopping)) childLeftBehind = true;
}

// A tool started and not yet waited for.
struct BackupEngine::Running {
  Subprocess child;
  UniqueFd output;
  Clock::time_point started;
  bool over = false;  // reaped, or stopped
};

BackupEngine::Running BackupEngine::launch(const std::vector<std::string>& args) {
  std::vector<std::string> argv = args;
  if (!argv.empty() && argv.front() == "/usr/bin/git") {
    argv.insert(argv.begin() + 1, {"-c", "gc.auto=0", "-c", "maintenance.auto=false"});
  }
  UniqueFd output =
      Subprocess::unlinkedFile(stage ? *stage : Subprocess::temporaryFolder(), "out-");
  Subprocess child = spawn(argv, childEnvironment(), output.get());
  return Running{std::move(child), std::move(output), Clock::now()};
}

std::string BackupEngine::command(const std::vector<std::string>& args,
                                  const std::string& stageText, double timeout) {
  check();
  event(stageText, "");
  Running running = launch(args);
  return await(running, stageText, timeout);
}

void BackupEngine::commandsInOrder(const std::vector<Command>& commands, std::size_t together,
                                   const std::function<void(std::size_t, std::string)>& after) {
  std::deque<Running> running;  // started, in list order
  struct StopLeftOver {
    BackupEngine& engine;
    std::deque<Running>& running;
    ~StopLeftOver() {
      for (Running& tool : running)
        if (!tool.over) engine.stopChild(tool.child);
    }
  } stopLeftOver{*this, running};
  std::size_t started = 0;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    check();
    for (; started < commands.size() && started < i + std::max<std::size_t>(together, 1); ++started)
      running.push_back(launch(commands[started].args));
    event(commands[i].stage, "");
    std::string output = await(running.front(), commands[i].stage, commands[i].timeout);
    running.pop_front();
    if (after) after(i, std::move(output));
  }
}

std::string BackupEngine::await(Running& running, const std::string& stageText, double timeout) {
  Subprocess& child = running.child;
  const auto stop = [&] {
    running.over = true;
    stopChild(child);
  };
  auto lastHeartbeat = Clock::now();
  std::optional<int> code;
  const auto ask = [&] {
    try {
      code = child.poll();
    } catch (const OSError& e) {
      running.over = true;
      if (e.number() != ECHILD) stopChild(child);  // ECHILD: no child left to stop
      throw;
    }
  };
  ask();
  for (int pauses = 0; !code; ++pauses) {
    if (!publishing) {
      if (cancelRequested()) {
        stop();
        throw Cancelled();
      }
      if (mount) {
        try {
          checkIdentity();
        } catch (const Disconnected&) {
          stop();
          throw;
        }
      }
    }
    const double elapsed = secondsSince(running.started);
    if (elapsed > timeout) {
      stop();
      throw RuntimeFailure(stageText + " timed out");
    }
    if (secondsSince(lastHeartbeat) >= runnerTimings.heartbeat) {
      event(stageText, "Process active; progress not measured \u2014 " +
                           std::to_string(static_cast<long long>(elapsed)) + " seconds elapsed");
      lastHeartbeat = Clock::now();
    }
    child.pause(
        std::min(0.002 * static_cast<double>(1 << std::min(pauses, 7)), runnerTimings.maxPause));
    ask();
  }
  running.over = true;

  if (*code != 0) {
    // What the tool said last is usually why it failed ("No space left on
    // device", "missing blob").
    const std::string said = Subprocess::lastMeaningfulLine(running.output.get());
    throw RuntimeFailure(stageText + " failed (exit " + std::to_string(*code) + ")" +
                         (said.empty() ? "" : ": " + said));
  }
  if (observer.commandEnded) observer.commandEnded(*this, stageText);
  return Subprocess::readFromStart(running.output.get());
}
