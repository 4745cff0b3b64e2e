#include "foundation/tool_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/fd.h"

extern char** environ;

namespace {

bool holdsNul(const std::string& text) {
  return text.find('\0') != std::string::npos;
}

// A pipe whose both ends close on exec.
bool makePipe(int fds[2]) {
#ifdef __linux__
  return pipe2(fds, O_CLOEXEC) == 0;
#else
  if (pipe(fds) != 0) return false;
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return true;
#endif
}

// Owns the spawn file actions and attributes for one start.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

int waitForExit(pid_t pid) {
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

ToolResult runTool(const std::string& tool, const std::vector<std::string>& arguments) {
  if (holdsNul(tool)) return {-1, {}};
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(tool.c_str()));
  for (const auto& argument : arguments) {
    if (holdsNul(argument)) return {-1, {}};
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  int fds[2];
  if (!makePipe(fds)) return {-1, {}};
  UniqueFd readEnd(fds[0]);
  UniqueFd writeEnd(fds[1]);

  SpawnSetup setup;
  // Standard input stays the engine's; every other descriptor but the two
  // set here is closed in the child, so a query never holds the global lock.
  posix_spawn_file_actions_adddup2(&setup.actions, writeEnd.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#if defined(__APPLE__)
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_CLOEXEC_DEFAULT);
  posix_spawn_file_actions_addinherit_np(&setup.actions, STDIN_FILENO);
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
#endif

  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), &setup.actions, &setup.attributes, argv.data(), environ) !=
      0) {
    return {-1, {}};
  }
  writeEnd.reset();

  ToolResult result;
  bool readFailed = false;
  try {
    result.output = readAll(readEnd.get());
  } catch (...) {
    readFailed = true;
  }
  readEnd.reset();
  result.status = waitForExit(pid);
  if (readFailed) return {-1, {}};
  return result;
}
