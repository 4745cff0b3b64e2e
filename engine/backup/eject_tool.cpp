/*
 * Runs an external command under a time limit and returns its exit code with what it wrote.
 * runTool gives the child two temporary files for output and errors, polls until it exits and then
 * reads both back through readBack. An absent result means the limit passed; failures to prepare,
 * start or wait give code -1 and a message.
 */
#include "backup/eject_tool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "backup/tool_spawn.h"
#include "foundation/fd.h"

namespace Eject {
namespace {

UniqueFd unlinkedTemporaryFile() {
  const char* folder = std::getenv("TMPDIR");
  std::string path = std::string(folder && *folder ? folder : "/tmp") + "/halvorn-eject-XXXXXX";
  UniqueFd fd(::mkostemp(path.data(), O_CLOEXEC));
  // The open descriptor keeps the file alive without its name, so no return path has anything to
  // delete.
  if (fd) ::unlink(path.c_str());
  return fd;
}

// The whole file from its start, in reads of 64 KiB, as UTF-8 with invalid
// sequences replaced.
std::string readBack(int fd) {
  std::string bytes;
  char buffer[1 << 16];
  off_t offset = 0;
  for (;;) {
    // pread carries its own offset, so reading begins at byte 0 wherever earlier writes left the
    // file position.
    ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  std::string text;
  icu::UnicodeString::fromUTF8(bytes).toUTF8String(text);
  return text;
}

}  // namespace

std::optional<Outcome> runTool(const std::vector<std::string>& arguments, double timeout) {
  UniqueFd out = unlinkedTemporaryFile();
  UniqueFd err = out ? unlinkedTemporaryFile() : UniqueFd();
  if (!out || !err) return Outcome{-1, "", "no temporary file"};

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ToolSpawn::start(arguments, out.get(), err.get());
  if (pid <= 0)
    return Outcome{-1, "", (arguments.empty() ? "" : arguments[0]) + " could not start"};

  // Counted from before the start, so the time spent launching the tool uses up part of the limit.
  const auto deadline = start + std::chrono::duration<double>(timeout);
  int status = 0;
  for (;;) {
    // WNOHANG gives 0 while the child runs, which leads on to the deadline check and the sleep.
    // Asking first means a tool that ended during the last sleep still counts as finished.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR)
      return Outcome{-1, "", arguments[0] + " could not be waited for"};
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGTERM);
      ToolSpawn::wait(pid);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return Outcome{ToolSpawn::code(status), readBack(out.get()), readBack(err.get())};
}

std::optional<Outcome> diskutilEject(const std::string& device) {
  return runTool({"/usr/sbin/diskutil", "eject", device}, ejectTimeout);
}

}  // namespace Eject
