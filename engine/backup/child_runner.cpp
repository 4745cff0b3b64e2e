// ChildRunner: see child_runner.h.
#include "backup/child_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <vector>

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

Subprocess ChildRunner::spawn(const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& environment, int output,
                              int workingFolder) const {
  Subprocess::Setup setup;
  setup.arguments = args;
  setup.environment.emplace();
  setup.environment->reserve(environment.size());
  for (const auto& [name, value] : environment) setup.environment->push_back(name + "=" + value);
  setup.output = output;
  setup.errors = output;
  setup.passedOn = locks;
  setup.newSession = true;
  setup.workingFolder = workingFolder;
  return Subprocess::start(setup);
}

void ChildRunner::stop(Subprocess& child) {
  if (!child.stop(timings.stopping)) childLeftBehind = true;
}

// A tool started and not yet waited for, with what it has written so far.
struct ChildRunner::Running {
  Subprocess child;
  UniqueFd output;  // the pipe's end the engine reads, until its end is met
  std::string said;
  Clock::time_point started;
  bool over = false;  // reaped, or stopped

  // Takes what the pipe holds now, without waiting for more.
  void drain() {
    char buffer[65536];
    while (output) {
      const ssize_t n = ::read(output.get(), buffer, sizeof buffer);
      if (n > 0) {
        said.append(buffer, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        // Its end (0), or nothing more for now (EAGAIN); any other error ends it too.
        if (n == 0 || errno != EAGAIN) output.reset();
        break;
      }
    }
  }
  int readable() const { return output ? output.get() : -1; }
};

ChildRunner::Running ChildRunner::launch(const std::vector<std::string>& args, int workingFolder) {
  std::vector<std::string> argv = args;
  if (!argv.empty() && argv.front() == "/usr/bin/git") {
    argv.insert(argv.begin() + 1, {"-c", "gc.auto=0", "-c", "maintenance.auto=false"});
  }
  // A pipe, not a file: a tool's error output must stay readable when the
  // disk it would be written to is the one that ran full.
  Subprocess::Pipe output = Subprocess::pipe();
  if (::fcntl(output.reading.get(), F_SETFL, O_NONBLOCK) != 0) throwErrno();
#ifdef F_SETPIPE_SZ
  // Room for a chatty tool between two reads; the system may give less.
  ::fcntl(output.writing.get(), F_SETPIPE_SZ, 1 << 20);
#endif
  Subprocess child = spawn(argv, childEnvironment(), output.writing.get(), workingFolder);
  return Running{std::move(child), std::move(output.reading), {}, Clock::now()};
}

std::string ChildRunner::command(const std::vector<std::string>& args, const std::string& stageText,
                                 double timeout, int workingFolder) {
  run_.check();
  run_.event(stageText, "");
  Running running = launch(args, workingFolder);
  return await(running, stageText, timeout);
}

void ChildRunner::commandsInOrder(const std::vector<Command>& commands, std::size_t together,
                                  const std::function<void(std::size_t, std::string)>& after) {
  std::deque<Running> running;  // started, in list order
  struct StopLeftOver {
    ChildRunner& runner;
    std::deque<Running>& running;
    ~StopLeftOver() {
      for (Running& tool : running)
        if (!tool.over) runner.stop(tool.child);
    }
  } stopLeftOver{*this, running};
  std::size_t started = 0;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    run_.check();
    for (; started < commands.size() && started < i + std::max<std::size_t>(together, 1); ++started)
      running.push_back(launch(commands[started].args));
    run_.event(commands[i].stage, "");
    // The tools started ahead keep writing while this one is awaited.
    const auto drainOthers = [&] {
      for (std::size_t k = 1; k < running.size(); ++k) running[k].drain();
      return std::vector<const Subprocess*>();
    };
    std::string output =
        await(running.front(), commands[i].stage, commands[i].timeout, drainOthers);
    running.pop_front();
    if (after) after(i, std::move(output));
  }
}

std::string ChildRunner::await(Running& running, const std::string& stageText, double timeout,
                               const std::function<std::vector<const Subprocess*>()>& alongside) {
  Subprocess& child = running.child;
  const auto stopIt = [&] {
    running.over = true;
    stop(child);
  };
  auto lastHeartbeat = Clock::now();
  std::optional<int> code;
  const auto ask = [&] {
    try {
      code = child.poll();
    } catch (const OSError& e) {
      running.over = true;
      if (e.number() != ECHILD) stop(child);  // ECHILD: no child left to stop
      throw;
    }
  };
  ask();
  for (int pauses = 0; !code; ++pauses) {
    running.drain();
    try {
      run_.stillWanted();
    } catch (...) {
      stopIt();
      throw;
    }
    const double elapsed = secondsSince(running.started);
    if (elapsed > timeout) {
      stopIt();
      throw RuntimeFailure(stageText + " timed out");
    }
    if (secondsSince(lastHeartbeat) >= timings.heartbeat) {
      run_.event(stageText, "Process active; progress not measured \u2014 " +
                                std::to_string(static_cast<long long>(elapsed)) +
                                " seconds elapsed");
      lastHeartbeat = Clock::now();
    }
    const double pause =
        std::min(0.002 * static_cast<double>(1 << std::min(pauses, 7)), timings.maxPause);
    if (alongside) {
      std::vector<const Subprocess*> children = alongside();
      children.push_back(&child);
      Subprocess::pauseAny(children, pause, running.readable());
    } else {
      child.pause(pause, running.readable());
    }
    ask();
  }
  std::string output = result(running, stageText);
  run_.ended(stageText);
  return output;
}

std::string ChildRunner::result(Running& running, const std::string& stageText) {
  running.over = true;
  const int code = *running.child.poll();
  // Everything the tool wrote before it ended is in the pipe now; a
  // descendant that still holds the pipe open is not waited for.
  running.drain();
  running.output.reset();
  if (code != 0) {
    // What the tool said last is usually why it failed ("No space left on
    // device", "missing blob").
    throw RuntimeFailure(stageText + " failed" + Subprocess::failureDetail(code, running.said));
  }
  return std::move(running.said);
}

// One tool of a chain, from its start until its turn has come and gone.
struct ChildRunner::Link {
  Command command;
  std::optional<Running> running;  // absent when it could not be started
  bool ended = false;
  std::string output;
  std::exception_ptr failure;
};

bool ChildRunner::settle(Link& link) {
  if (link.ended) return true;
  try {
    Running& running = *link.running;
    if (!running.child.poll()) {
      if (secondsSince(running.started) <= link.command.timeout) return false;
      running.over = true;
      stop(running.child);
      throw RuntimeFailure(link.command.stage + " timed out");
    }
    link.output = result(running, link.command.stage);
  } catch (...) {
    link.running->over = true;
    link.failure = std::current_exception();
  }
  link.ended = true;
  return true;
}

// One run of chainsInOrder: the chains whose turn has not ended, those from
// turn on within together of it under way. Tools left running when it goes
// (after a failure) are stopped.
class ChildRunner::ChainsRun {
 public:
  ChainsRun(ChildRunner& runner, const std::vector<Chain>& chains, std::size_t together)
      : runner_(runner),
        chains_(chains),
        together_(std::max<std::size_t>(together, 1)),
        progress_(chains.size()) {}
  ~ChainsRun() {
    for (Progress& chain : progress_)
      for (Link& link : chain.links)
        if (link.running && !link.running->over) runner_.stop(link.running->child);
  }
  ChainsRun(const ChainsRun&) = delete;
  ChainsRun& operator=(const ChainsRun&) = delete;

  void run() {
    for (; turn_ < chains_.size(); ++turn_) reportTurn();
  }

 private:
  struct Progress {
    std::deque<Link> links;             // started and not yet reported, the newest last
    std::optional<std::string> output;  // of the last tool that ended well
    bool done = false;                  // no further tool will start
    std::exception_ptr failure;         // the chain's own, after its last tool
  };

  std::size_t underWayEnd() const { return std::min(chains_.size(), turn_ + together_); }

  // Gives every chain under way that waits for its next tool that tool.
  void startNext() {
    for (std::size_t i = turn_; i < underWayEnd(); ++i) {
      Progress& chain = progress_[i];
      if (chain.done) continue;
      if (!chain.links.empty()) {
        Link& last = chain.links.back();
        if (!last.ended) continue;
        if (last.failure) {
          chain.done = true;
          continue;
        }
        chain.output = last.output;
      }
      std::optional<Command> next;
      try {
        next = chains_[i](chain.output);
      } catch (...) {
        chain.failure = std::current_exception();
      }
      if (!next) {
        chain.done = true;
        continue;
      }
      start(chain, std::move(*next));
    }
  }

  // Starts a chain's next tool; one that cannot start has ended with that failure.
  void start(Progress& chain, Command command) {
    runner_.run_.check();
    chain.links.push_back(Link{std::move(command), std::nullopt, false, {}, nullptr});
    Link& link = chain.links.back();
    try {
      link.running.emplace(runner_.launch(link.command.args));
    } catch (...) {
      link.failure = std::current_exception();
      link.ended = true;
    }
  }

  // Tends the tools not awaited; those still running.
  std::vector<const Subprocess*> alongside() {
    std::vector<const Subprocess*> running;
    for (int round = 0; round < 2; ++round) {  // settle, start the next, settle those
      running.clear();
      for (std::size_t i = turn_; i < underWayEnd(); ++i)
        for (Link& link : progress_[i].links) {
          if (link.ended || &*link.running == awaited_) continue;
          link.running->drain();  // it keeps writing while another is awaited
          if (!runner_.settle(link)) running.push_back(&link.running->child);
        }
      if (round == 0) startNext();
    }
    return running;
  }

  // The chain whose turn it is, tool by tool as command() waits for them;
  // rethrows its failure.
  void reportTurn() {
    Progress& chain = progress_[turn_];
    for (;;) {
      startNext();
      if (chain.links.empty()) {
        if (chain.failure) std::rethrow_exception(chain.failure);
        return;  // done
      }
      Link& link = chain.links.front();
      runner_.run_.check();
      runner_.run_.event(link.command.stage, "");
      if (link.ended) {
        if (link.failure) std::rethrow_exception(link.failure);
        runner_.run_.ended(link.command.stage);
      } else {
        awaited_ = &*link.running;
        link.output = runner_.await(*link.running, link.command.stage, link.command.timeout,
                                    [this] { return alongside(); });
        awaited_ = nullptr;
        link.ended = true;
      }
      if (chain.links.size() == 1) chain.output = link.output;
      chain.links.pop_front();
    }
  }

  ChildRunner& runner_;
  const std::vector<Chain>& chains_;
  const std::size_t together_;
  std::vector<Progress> progress_;
  std::size_t turn_ = 0;
  const Running* awaited_ = nullptr;
};

void ChildRunner::chainsInOrder(const std::vector<Chain>& chains, std::size_t together) {
  ChainsRun(*this, chains, together).run();
}
