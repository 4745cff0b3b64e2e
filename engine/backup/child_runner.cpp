// The run's child-process runner: BackupEngine::command and spawn.
//
// A child leads its own session and process group, reads /dev/null, writes
// standard output and error into one unlinked temporary file, and inherits
// only "global.lock" (as descriptor 3), so the lock stays held while any of
// its processes lives. The engine polls for its end with a growing pause
// (which the child's end cuts short where the system can tell, so a short
// tool costs no more than it runs), checking for cancellation and the
// drive's identity between polls, writes a
// heartbeat event every few seconds, and stops the whole group on a time-out,
// a cancellation or a lost drive.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <thread>

#include "backup/backup_engine.h"
#include "foundation/errors.h"
#include "foundation/fd.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int inheritedLockDescriptor = 3;
constexpr std::size_t readChunk = 65536;

double secondsSince(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

void pause(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// A descriptor of the child that becomes readable when it ends (a Linux
// process descriptor, always close-on-exec); invalid where there is none.
UniqueFd endDescriptor(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return UniqueFd();
#endif
}

// pause(seconds), ended early when the child behind ended ends.
void pauseUntilEnd(const UniqueFd& ended, double seconds) {
  if (!ended) return pause(seconds);
  pollfd end{ended.get(), POLLIN, 0};
  const auto nanoseconds = static_cast<long long>(seconds * 1e9);
  const timespec limit{static_cast<time_t>(nanoseconds / 1'000'000'000),
                       static_cast<long>(nanoseconds % 1'000'000'000)};
  ::ppoll(&end, 1, &limit, nullptr);  // an interruption only shortens the pause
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

std::string temporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

// A new private file in folder whose name is already gone.
UniqueFd makeOutputFile(const std::string& folder) {
  std::string name = folder + "/out-XXXXXX";
  UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd) throwErrno();
  ::unlink(name.c_str());
  return fd;
}

// The whole content of fd from its start; a failed read ends it.
std::string readBack(int fd) {
  std::string out;
  if (::lseek(fd, 0, SEEK_SET) < 0) return out;
  char buffer[readChunk];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// A close-on-exec copy of fd numbered at least 4 (when it is below), so the
// child's fixed descriptors 0 to 3 can be laid out without clobbering it.
int aboveFixed(int fd, UniqueFd& holder) {
  if (fd > inheritedLockDescriptor) return fd;
  holder.reset(::fcntl(fd, F_DUPFD_CLOEXEC, inheritedLockDescriptor + 1));
  if (!holder) throwErrno();
  return holder.get();
}

int exitCode(int waitStatus) {
  return WIFSIGNALED(waitStatus) ? -WTERMSIG(waitStatus) : WEXITSTATUS(waitStatus);
}

// Whether the child has ended, without reaping it (so its process group id
// cannot be taken by another process meanwhile).
bool hasEnded(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno != EINTR;  // nothing left to wait for
  }
  return info.si_pid == pid;
}

void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// SIGTERM to the child's group, up to stopGrace seconds for the child to end,
// then SIGKILL to whatever is left of the group, and the child reaped.
void stopChild(pid_t pid, const BackupEngine::RunnerTimings& timings) {
  ::kill(-pid, SIGTERM);
  const auto since = Clock::now();
  while (!hasEnded(pid) && secondsSince(since) < timings.stopGrace) pause(timings.stopPoll);
  // The unreaped child still holds its group id, so this reaches only its own
  // group: the child when it ignored SIGTERM, and descendants that outlived it.
  ::kill(-pid, SIGKILL);
  reap(pid);
}

// Null-terminated array of copies of texts, freed with it.
class CStrings {
 public:
  explicit CStrings(const std::vector<std::string>& texts) {
    copies_.reserve(texts.size());
    for (const auto& text : texts)
      copies_.emplace_back(text.begin(), text.end()), copies_.back().push_back('\0');
    for (auto& copy : copies_) pointers_.push_back(copy.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() { return pointers_.data(); }

 private:
  std::vector<std::vector<char>> copies_;
  std::vector<char*> pointers_;
};

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnActions() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnActions() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

}  // namespace

pid_t BackupEngine::spawn(const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& environment, int output) {
  if (args.empty()) throw OSError(EINVAL);
  UniqueFd outputCopy, lockCopy;
  const int out = aboveFixed(output, outputCopy);
  const int lock = lockFD >= 0 ? aboveFixed(lockFD, lockCopy) : -1;

  SpawnActions spawn;
  int rc = posix_spawn_file_actions_adddup2(&spawn.actions, out, STDOUT_FILENO);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&spawn.actions, out, STDERR_FILENO);
  if (rc == 0) {
    rc = posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (rc == 0 && lock >= 0) {
    rc = posix_spawn_file_actions_adddup2(&spawn.actions, lock, inheritedLockDescriptor);
  }
  if (rc == 0) {
    rc = posix_spawn_file_actions_addclosefrom_np(
        &spawn.actions, lock >= 0 ? inheritedLockDescriptor + 1 : inheritedLockDescriptor);
  }
  if (rc == 0) rc = posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETSID);
  if (rc != 0) throw OSError(rc);

  std::vector<std::string> entries;
  entries.reserve(environment.size());
  for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
  CStrings argv(args), envp(entries);
  pid_t pid = -1;
  rc = posix_spawn(&pid, args.front().c_str(), &spawn.actions, &spawn.attributes, argv.get(),
                   envp.get());
  if (rc != 0) throw OSError(rc);
  return pid;
}

// A tool started and not yet waited for.
struct BackupEngine::Running {
  pid_t pid = -1;
  UniqueFd output;
  UniqueFd ended;
  Clock::time_point started;
  bool reaped = false;
};

BackupEngine::Running BackupEngine::launch(const std::vector<std::string>& args) {
  std::vector<std::string> argv = args;
  if (!argv.empty() && argv.front() == "/usr/bin/git") {
    argv.insert(argv.begin() + 1, {"-c", "gc.auto=0", "-c", "maintenance.auto=false"});
  }
  Running child;
  child.output = makeOutputFile(stage ? *stage : temporaryFolder());
  child.pid = spawn(argv, childEnvironment(), child.output.get());
  child.ended = endDescriptor(child.pid);
  child.started = Clock::now();
  return child;
}

std::string BackupEngine::command(const std::vector<std::string>& args,
                                  const std::string& stageText, double timeout) {
  check();
  event(stageText, "");
  Running child = launch(args);
  return await(child, stageText, timeout);
}

void BackupEngine::commandsInOrder(const std::vector<Command>& commands, std::size_t together,
                                   const std::function<void(std::size_t, std::string)>& after) {
  std::deque<Running> running;  // started, in list order
  struct StopLeftOver {
    std::deque<Running>& running;
    const RunnerTimings& timings;
    ~StopLeftOver() {
      for (Running& child : running)
        if (!child.reaped) stopChild(child.pid, timings);
    }
  } stopLeftOver{running, runnerTimings};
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

std::string BackupEngine::await(Running& child, const std::string& stageText, double timeout) {
  const pid_t pid = child.pid;
  const auto started = child.started;
  auto lastHeartbeat = Clock::now();
  int waitStatus = 0;
  pid_t reaped = ::waitpid(pid, &waitStatus, WNOHANG);
  for (int pauses = 0; reaped != pid; ++pauses) {
    if (reaped < 0 && errno != EINTR) {
      const int error = errno;
      child.reaped = true;
      if (error != ECHILD) stopChild(pid, runnerTimings);  // ECHILD: no child left to stop
      throw OSError(error);
    }
    if (!publishing) {
      if (cancelRequested()) {
        child.reaped = true;
        stopChild(pid, runnerTimings);
        throw Cancelled();
      }
      if (mount) {
        try {
          checkIdentity();
        } catch (const Disconnected&) {
          child.reaped = true;
          stopChild(pid, runnerTimings);
          throw;
        }
      }
    }
    const double elapsed = secondsSince(started);
    if (elapsed > timeout) {
      child.reaped = true;
      stopChild(pid, runnerTimings);
      throw RuntimeFailure(stageText + " timed out");
    }
    if (secondsSince(lastHeartbeat) >= runnerTimings.heartbeat) {
      event(stageText, "Process active; progress not measured \u2014 " +
                           std::to_string(static_cast<long long>(elapsed)) + " seconds elapsed");
      lastHeartbeat = Clock::now();
    }
    pauseUntilEnd(child.ended, std::min(0.002 * static_cast<double>(1 << std::min(pauses, 7)),
                                        runnerTimings.maxPause));
    reaped = ::waitpid(pid, &waitStatus, WNOHANG);
  }
  child.reaped = true;

  const int code = exitCode(waitStatus);
  if (code != 0) throw RuntimeFailure(stageText + " failed (exit " + std::to_string(code) + ")");
  if (hookAfterCommand) hookAfterCommand(*this, stageText);
  return readBack(child.output.get());
}
