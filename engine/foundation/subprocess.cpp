#include "foundation/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "foundation/errors.h"
#include "foundation/text.h"

extern char** environ;

namespace {

using Clock = Subprocess::Clock;

constexpr double pollWithoutEndSignal = 0.05;

double secondsUntil(Clock::time_point deadline) {
  return std::chrono::duration<double>(deadline - Clock::now()).count();
}

Clock::time_point after(double seconds) {
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

int codeOf(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return -WTERMSIG(waitStatus);
  return WEXITSTATUS(waitStatus);
}

// A descriptor that becomes readable when the child ends (a Linux process
// descriptor, close-on-exec); invalid where the system has none.
UniqueFd endSignalOf(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return UniqueFd();
#endif
}

// Null-terminated array of copies of texts, freed with it.
class CStrings {
 public:
  explicit CStrings(const std::vector<std::string>& texts) {
    copies_.reserve(texts.size());
    for (const auto& text : texts) {
      copies_.emplace_back(text.begin(), text.end());
      copies_.back().push_back('\0');
    }
    for (auto& copy : copies_) pointers_.push_back(copy.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() { return pointers_.data(); }

 private:
  std::vector<std::vector<char>> copies_;
  std::vector<char*> pointers_;
};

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

bool holdsNul(const std::string& text) {
  return text.find('\0') != std::string::npos;
}

// fd itself, or a close-on-exec copy numbered at or above firstFree when it
// is below it (one of the child's fixed descriptors), so that laying out one
// fixed descriptor never overwrites the source of another.
int aboveFixed(int fd, int firstFree, UniqueFd& holder) {
  if (fd < 0 || fd >= firstFree) return fd;
  holder.reset(::fcntl(fd, F_DUPFD_CLOEXEC, firstFree));
  if (!holder) throwErrno();
  return holder.get();
}

}  // namespace

Subprocess::Subprocess(pid_t pid, bool groupLeader)
    : pid_(pid), groupLeader_(groupLeader), endSignal_(endSignalOf(pid)) {}

Subprocess::Subprocess(Subprocess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      groupLeader_(other.groupLeader_),
      code_(other.code_),
      endSignal_(std::move(other.endSignal_)) {}

Subprocess& Subprocess::operator=(Subprocess&& other) noexcept {
  if (this != &other) {
    pid_ = std::exchange(other.pid_, -1);
    groupLeader_ = other.groupLeader_;
    code_ = other.code_;
    endSignal_ = std::move(other.endSignal_);
  }
  return *this;
}

Subprocess Subprocess::start(const Setup& setup) {
  if (setup.arguments.empty()) throw OSError(EINVAL);
  for (const auto& argument : setup.arguments)
    if (holdsNul(argument)) throw OSError(EINVAL);
  if (setup.environment)
    for (const auto& entry : *setup.environment)
      if (holdsNul(entry)) throw OSError(EINVAL);

  // The child's fixed descriptors: 0 to 2, then the ones passed on.
  const std::size_t fixed = 3 + setup.passedOn.size();
  const int firstFree = static_cast<int>(fixed);
  std::vector<UniqueFd> holders(fixed);
  std::vector<int> sources(fixed);
  const int streams[3] = {setup.input, setup.output, setup.errors};
  for (std::size_t target = 0; target < fixed; ++target) {
    const int fd = target < 3 ? streams[target] : setup.passedOn[target - 3];
    if (target >= 3 && fd < 0) throw OSError(EBADF);
    sources[target] = aboveFixed(fd, firstFree, holders[target]);
  }

  SpawnSetup spawn;
  int rc = 0;
  // First, before the layout below can put another file on its number.
  if (setup.workingFolder >= 0)
    rc = posix_spawn_file_actions_addfchdir_np(&spawn.actions, setup.workingFolder);
  for (std::size_t target = 0; target < fixed && rc == 0; ++target) {
    const int number = static_cast<int>(target);
    rc = sources[target] < 0
             ? posix_spawn_file_actions_addopen(&spawn.actions, number, "/dev/null",
                                                number == 0 ? O_RDONLY : O_WRONLY, 0)
             : posix_spawn_file_actions_adddup2(&spawn.actions, sources[target], number);
  }
  short flags = 0;
  if (setup.newSession) flags |= POSIX_SPAWN_SETSID;
#if defined(__APPLE__)
  // Every descriptor but the ones laid out above is closed in the child.
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#else
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&spawn.actions, firstFree);
#endif
  // The engine ignores SIGPIPE (see engineMain); its tools get the default,
  // as a pipeline they run expects.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&spawn.attributes, &defaults);
  flags |= POSIX_SPAWN_SETSIGDEF;
  if (rc == 0) rc = posix_spawnattr_setflags(&spawn.attributes, flags);
  if (rc != 0) throw OSError(rc);

  CStrings argv(setup.arguments);
  std::optional<CStrings> envp;
  if (setup.environment) envp.emplace(*setup.environment);
  pid_t pid = -1;
  rc = posix_spawn(&pid, setup.arguments.front().c_str(), &spawn.actions, &spawn.attributes,
                   argv.get(), envp ? envp->get() : environ);
  if (rc != 0) throw OSError(rc, setup.arguments.front());
  return Subprocess(pid, setup.newSession);
}

std::optional<int> Subprocess::poll() {
  if (code_) return code_;
  int status = 0;
  const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
  if (reaped == pid_) {
    code_ = codeOf(status);
    endSignal_.reset();
    return code_;
  }
  if (reaped < 0 && errno != EINTR) throwErrno();
  return std::nullopt;
}

void Subprocess::pause(double seconds, int readable) const {
  if (seconds <= 0) return;
  pollfd watched[2];
  nfds_t count = 0;
  if (endSignal_) watched[count++] = {endSignal_.get(), POLLIN, 0};
  if (readable >= 0) watched[count++] = {readable, POLLIN, 0};
  if (count == 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return;
  }
  const auto nanoseconds = static_cast<long long>(seconds * 1e9);
  const timespec limit{static_cast<time_t>(nanoseconds / 1'000'000'000),
                       static_cast<long>(nanoseconds % 1'000'000'000)};
  ::ppoll(watched, count, &limit, nullptr);  // an interruption only shortens the pause
}

void Subprocess::pauseAny(const std::vector<const Subprocess*>& children, double seconds,
                          int readable) {
  if (seconds <= 0) return;
  std::vector<pollfd> ends;
  ends.reserve(children.size() + 1);
  if (readable >= 0) ends.push_back({readable, POLLIN, 0});
  for (const Subprocess* child : children) {
    if (child->code_) return;  // one has ended already
    if (!child->endSignal_)
      seconds = std::min(seconds, pollWithoutEndSignal);
    else
      ends.push_back({child->endSignal_.get(), POLLIN, 0});
  }
  const auto nanoseconds = static_cast<long long>(seconds * 1e9);
  const timespec limit{static_cast<time_t>(nanoseconds / 1'000'000'000),
                       static_cast<long>(nanoseconds % 1'000'000'000)};
  ::ppoll(ends.data(), ends.size(), &limit, nullptr);  // an interruption only shortens the pause
}

std::optional<int> Subprocess::waitUntil(Clock::time_point deadline) {
  for (;;) {
    if (auto code = poll()) return code;
    const double left = secondsUntil(deadline);
    if (left <= 0) return std::nullopt;
    pause(endSignal_ ? left : std::min(left, pollWithoutEndSignal));
  }
}

int Subprocess::wait() {
  while (!code_) {
    int status = 0;
    const pid_t reaped = ::waitpid(pid_, &status, 0);
    if (reaped == pid_) {
      code_ = codeOf(status);
      endSignal_.reset();
    } else if (reaped < 0 && errno != EINTR) {
      throwErrno();
    }
  }
  return *code_;
}

bool Subprocess::ended() const {
  if (code_) return true;
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return errno != EINTR;  // nothing left to wait for
  return info.si_pid == pid_;
}

std::optional<int> Subprocess::stop(const Stopping& stopping) {
  if (code_) return code_;
  const auto send = [&](int signal) {
    if (stopping.send) {
      stopping.send(signalTarget(), signal);
    } else {
      ::kill(signalTarget(), signal);
    }
  };
  send(SIGTERM);
  const auto graceEnd = after(stopping.grace);
  while (!ended() && secondsUntil(graceEnd) > 0)
    pause(std::min(stopping.poll, secondsUntil(graceEnd)));
  // Unreaped, the child still holds its group id, so this reaches only its
  // own group: the child when it ignored SIGTERM, and descendants that
  // outlived it.
  send(SIGKILL);
  try {
    return waitUntil(after(stopping.hardDeadline));
  } catch (const OSError&) {
    return std::nullopt;
  }
}

Subprocess::Pipe Subprocess::pipe() {
  int ends[2];
#ifdef __linux__
  if (::pipe2(ends, O_CLOEXEC) != 0) throwErrno();
#else
  if (::pipe(ends) != 0) throwErrno();
  ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
#endif
  return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

UniqueFd Subprocess::unlinkedFile(const std::string& folder, const std::string& prefix) {
  std::string name = folder + "/" + prefix + "XXXXXX";
  UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd) throwErrno();
  ::unlink(name.c_str());
  return fd;
}

std::string Subprocess::temporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

std::string Subprocess::readFromStart(int fd) {
  std::string out;
  char buffer[1 << 16];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
}

std::string Subprocess::lastMeaningfulLine(std::string_view output) {
  constexpr std::size_t tail = 4096;
  // A line that starts before the final 4 KiB is read from its start (a
  // path deeper than 4 KiB), up to this far back.
  constexpr std::size_t longestLine = 64 * 1024;
  constexpr std::size_t longest = 200;
  std::size_t from = output.size() - std::min(output.size(), tail);
  const std::size_t floor = output.size() - std::min(output.size(), longestLine);
  while (from > floor && output[from - 1] != '\n' && output[from - 1] != '\r') --from;
  const std::string_view bytes = output.substr(from);

  // Each line cleaned; a cut first line still counts as one.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find_first_of("\n\r", start);
    if (end == std::string::npos) end = bytes.size();
    std::string line;
    for (const char c : Text::decode(std::string_view(bytes).substr(start, end - start))) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7f) {
        if (c == '\t') line.push_back(' ');
        continue;
      }
      line.push_back(c);
    }
    line = Text::trimWhitespaceAndNewlines(line);
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  if (lines.empty()) return "";

  // A line the tool marks as its error wins over the advice printed after it.
  const auto marked = [](const std::string& line) {
    std::string head = line.substr(0, 6);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return head == "fatal:" || head == "error:";
  };
  auto chosen = std::find_if(lines.rbegin(), lines.rend(), marked);
  const std::string& line = chosen == lines.rend() ? lines.back() : *chosen;
  const std::vector<std::string> characters = Text::graphemes(line);
  if (characters.size() <= longest) return line;
  // Shortened in its middle: the start says what failed and why, the end
  // which file (the end of its path).
  const std::size_t head = longest / 2;
  const std::size_t end = longest - 1 - head;
  std::string shortened;
  for (std::size_t i = 0; i < head; ++i) shortened += characters[i];
  shortened += "\u2026";
  for (std::size_t i = characters.size() - end; i < characters.size(); ++i)
    shortened += characters[i];
  return shortened;
}

std::string Subprocess::signalName(int number) {
#if defined(__APPLE__)
  if (number <= 0 || number >= NSIG) return "";
  std::string name = sys_signame[number];
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "SIG" + name;
#else
  const char* abbreviation = ::sigabbrev_np(number);
  return abbreviation ? std::string("SIG") + abbreviation : std::string();
#endif
}

std::string Subprocess::failureDetail(int code, std::string_view output) {
  std::string detail = " (exit " + std::to_string(code) + ")";
  std::string separator = ": ";
  if (code < 0) {
    const std::string name = signalName(-code);
    detail +=
        ": killed by signal " + std::to_string(-code) + (name.empty() ? "" : " (" + name + ")");
    separator = "; ";
  }
  const std::string said = lastMeaningfulLine(output);
  if (!said.empty()) detail += separator + said;
  return detail;
}
