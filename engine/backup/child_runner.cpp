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
#include <map>

#include "backup/backup_engine.h"
#include "foundation/subprocess.h"
#include "foundation/errors.h"
#include "foundation/fd.h"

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
                                 const std::map<std::string, std::string>& environment,
                                 int output) {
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

std::string BackupEngine::command(const std::vector<std::string>& args,
                                  const std::string& stageText, double timeout) {
  check();
  event(stageText, "");

  std::vector<std::string> argv = args;
  if (!argv.empty() && argv.front() == "/usr/bin/git") {
    argv.insert(argv.begin() + 1, {"-c", "gc.auto=0", "-c", "maintenance.auto=false"});
  }
  UniqueFd output =
      Subprocess::unlinkedFile(stage ? *stage : Subprocess::temporaryFolder(), "out-");
  Subprocess child = spawn(argv, childEnvironment(), output.get());

  const auto started = Clock::now();
  auto lastHeartbeat = started;
  std::optional<int> code;
  const auto ask = [&] {
    try {
      code = child.poll();
    } catch (const OSError& e) {
      if (e.number() != ECHILD) stopChild(child);  // ECHILD: no child left to stop
      throw;
    }
  };
  ask();
  for (int pauses = 0; !code; ++pauses) {
    if (!publishing) {
      if (cancelRequested()) {
        stopChild(child);
        throw Cancelled();
      }
      if (mount) {
        try {
          checkIdentity();
        } catch (const Disconnected&) {
          stopChild(child);
          throw;
        }
      }
    }
    const double elapsed = secondsSince(started);
    if (elapsed > timeout) {
      stopChild(child);
      throw RuntimeFailure(stageText + " timed out");
    }
    if (secondsSince(lastHeartbeat) >= runnerTimings.heartbeat) {
      event(stageText, "Process active; progress not measured \u2014 " +
                           std::to_string(static_cast<long long>(elapsed)) + " seconds elapsed");
      lastHeartbeat = Clock::now();
    }
    child.pause(std::min(0.002 * static_cast<double>(1 << std::min(pauses, 7)),
                         runnerTimings.maxPause));
    ask();
  }

  if (*code != 0)
    throw RuntimeFailure(stageText + " failed (exit " + std::to_string(*code) + ")");
  if (hookAfterCommand) hookAfterCommand(*this, stageText);
  return Subprocess::readFromStart(output.get());
}
