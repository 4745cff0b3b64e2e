/*
 * Starts a child process with posix_spawn and reduces its end to one number. The id from start()
 * goes to wait(), which collects the child and passes its status through code().
 */
#include "backup/tool_spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace ToolSpawn {

pid_t start(const std::vector<std::string>& argv, int outFd, int errFd) {
  if (argv.empty()) return -1;
  for (const auto& a : argv)
    if (a.find('\0') != std::string::npos) return -1;  // would be cut short
  // posix_spawn takes pointers to non-const characters, so they point into these copies, which
  // must outlive the call.
  std::vector<std::string> copies = argv;
  std::vector<char*> args;
  args.reserve(copies.size() + 1);
  for (auto& a : copies) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  // Once a step fails, ready stays false: later steps and the spawn are skipped, but the actions
  // are still destroyed.
  bool ready = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0;
  const int targets[2] = {1, 2};
  const int sources[2] = {outFd, errFd};
  for (int i = 0; i < 2 && ready; ++i) {
    ready =
        sources[i] < 0
            ? posix_spawn_file_actions_addopen(&actions, targets[i], "/dev/null", O_WRONLY, 0) == 0
            : posix_spawn_file_actions_adddup2(&actions, sources[i], targets[i]) == 0;
  }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Nothing but the three standard streams reaches the tool.
  if (ready) ready = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
#endif
  pid_t pid = -1;
  if (ready && posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return ready ? pid : -1;
}

int code(int waitStatus) {
  // An exit with 3 gives 3; an end by SIGKILL gives -9.
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return -WTERMSIG(waitStatus);
  return -1;
}

int wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // An interrupted wait is repeated, as the child is still uncollected.
    if (errno != EINTR) return -1;
  }
  return code(status);
}

}  // namespace ToolSpawn
