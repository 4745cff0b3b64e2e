#include "backup/background_remover.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "foundation/aside.h"

namespace {

// Only the null device on descriptors 0 to 2, nothing else open.
void detachDescriptors() {
  const int null = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3; ++fd)
    if (null >= 0 && null != fd) ::dup2(null, fd);
  if (null > 2) ::close(null);
#if defined(__linux__)
  ::closefrom(3);
#else
  const long limit = ::sysconf(_SC_OPEN_MAX);
  for (long fd = 3; fd < (limit > 0 && limit < 65536 ? limit : 65536); ++fd)
    ::close(static_cast<int>(fd));
#endif
}

// The lowest CPU and disk priority, so the removal yields to everything the
// user does.
void lowestPriority() {
  ::setpriority(PRIO_PROCESS, 0, 19);
#if defined(__linux__) && defined(SYS_ioprio_set)
  constexpr int whoProcess = 1;  // IOPRIO_WHO_PROCESS
  constexpr int classIdle = 3;   // IOPRIO_CLASS_IDLE
  ::syscall(SYS_ioprio_set, whoProcess, 0, classIdle << 13);
#elif defined(__APPLE__)
  ::setiopolicy_np(IOPOL_TYPE_DISK, IOPOL_SCOPE_PROCESS, IOPOL_THROTTLE);
#endif
}

}  // namespace

void startBackgroundRemover(const std::string& state) {
  if (!Aside::anyWaiting(state)) return;
  const pid_t child = ::fork();
  if (child < 0) return;
  if (child == 0) {
    // The child only starts the remover and ends, so the remover is
    // orphaned at once and nobody waits for it.
    ::setsid();
    const pid_t remover = ::fork();
    if (remover != 0) ::_exit(0);
    detachDescriptors();
    // The run's handlers only note a cancel request; a remover ends on one.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    lowestPriority();
    Aside::removeAll(state);
    ::_exit(0);
  }
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}
