// The one home of the engine's child processes: starting a program by its
// absolute path with an argument vector (never a shell), its environment and
// descriptor layout, optionally as the leader of a new session and process
// group; waiting for it with a deadline; and stopping it.
//
// Descriptors: the child gets standard input, output and error as set up
// here and, when asked, descriptors passed on as 3, 4, ... (the run passes
// its locks, so they stay held while the child lives). Every other
// descriptor is closed in the child.
//
// Stopping is bounded: SIGTERM, a grace time, SIGKILL, then a hard deadline
// for the child to be reaped. A child stuck in the kernel (I/O on a failing
// drive) survives SIGKILL until that I/O returns; past the hard deadline it
// is left behind, so no caller is held forever.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/fd.h"

class Subprocess {
 public:
  using Clock = std::chrono::steady_clock;

  // What a started child gets. A descriptor of -1 means the null device.
  struct Setup {
    std::vector<std::string> arguments;  // arguments[0]: the program's absolute path
    // "NAME=value" entries; absent: the engine's own environment.
    std::optional<std::vector<std::string>> environment;
    int input = -1;             // standard input (read)
    int output = -1;            // standard output
    int errors = -1;            // standard error
    std::vector<int> passedOn;  // inherited as descriptors 3, 4, ... in this order
    // The open folder the child starts in, when not -1: relative paths in
    // its arguments then lead into that folder whatever its path leads to
    // now (a folder swapped for a link is never followed).
    int workingFolder = -1;
    // The child leads a new session and process group, and stopping it
    // reaches the whole group; otherwise it stays in the engine's group and
    // stopping reaches it alone.
    bool newSession = false;
  };

  // How stop() proceeds, in seconds.
  struct Stopping {
    double grace = 5.0;          // SIGTERM to SIGKILL
    double poll = 0.05;          // between asks whether it has ended
    double hardDeadline = 10.0;  // SIGKILL to leaving it behind
    // Sends a signal as kill(2) does. Tests stand in a sender that drops
    // SIGKILL, as a child stuck in the kernel outlives it.
    std::function<int(pid_t, int)> send;
  };

  // Starts the child. OSError with the launch's error number when it cannot
  // start; EINVAL for an empty argument list or a text holding U+0000 (which
  // the system call would cut short).
  static Subprocess start(const Setup& setup);

  Subprocess(Subprocess&& other) noexcept;
  Subprocess& operator=(Subprocess&& other) noexcept;
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;
  // Never waits: a child still running is left as it is.
  ~Subprocess() = default;

  pid_t pid() const { return pid_; }

  // Asks once, without waiting, whether the child has ended, and reaps it if
  // so. Its code: the exit status, or minus the number of the signal that
  // ended it; absent while it runs. OSError when the wait fails.
  std::optional<int> poll();
  // Sleeps up to seconds, cut short when the child ends (where the system can
  // tell), when readable (unless -1) has something to read or is at its end,
  // or when a signal arrives.
  void pause(double seconds, int readable = -1) const;
  // pause() cut short when any of the children ends: at most the shortest
  // pause of a child whose end the system cannot tell.
  static void pauseAny(const std::vector<const Subprocess*>& children, double seconds,
                       int readable = -1);
  // poll() until the child ends (its code) or the deadline passes (absent).
  std::optional<int> waitUntil(Clock::time_point deadline);
  // Waits for the end without a deadline, for the callers whose child has no
  // time limit. Its code as poll() gives it.
  int wait();

  // Stops the child: SIGTERM, up to stopping.grace seconds for it to end,
  // SIGKILL, and up to stopping.hardDeadline seconds for it to be reaped.
  // With a new session each signal reaches the child's whole process group
  // (the unreaped child keeps the group id from being reused). Returns its
  // code, or absent when it outlived the hard deadline and was left behind.
  std::optional<int> stop(const Stopping& stopping);

  // A pipe whose both ends close on exec. OSError on failure.
  struct Pipe {
    UniqueFd reading;
    UniqueFd writing;
  };
  static Pipe pipe();
  // A new private file whose name is already gone: mkstemp of
  // folder + "/" + prefix + "XXXXXX", close-on-exec. OSError on failure.
  static UniqueFd unlinkedFile(const std::string& folder, const std::string& prefix);
  // The system's temporary folder ($TMPDIR, else "/tmp").
  static std::string temporaryFolder();
  // Everything in the file from its start, in reads of 64 KiB; a failed read
  // ends it.
  static std::string readFromStart(int fd);
  // What a failed child said last, for its failure text, from the lines of
  // the output's final 4 KiB (the first of them read from its start, up to
  // 64 KiB back): the last line that starts with "fatal:" or "error:" (in any
  // case; a tool such as Git prints advice after it), else the last line that
  // holds more than white space. Decoded with ill-formed bytes replaced,
  // control characters dropped, and shortened in its middle to at most 200
  // characters (its first 100, "…", its last 99), so that both the cause at
  // its start and the end of a path in it stay. Lines end at LF or CR, so a
  // progress line rewritten in place counts as its own line. Empty when
  // there is no such line.
  static std::string lastMeaningfulLine(std::string_view output);
  // The name of a signal ("SIGKILL"); empty when it has none.
  static std::string signalName(int number);
  // The end of a failure text ("<step> failed" and this) for a child that
  // ended with code (as poll() gives it) after writing output: " (exit
  // <code>)", for a signal then ": killed by signal <n> (<name>)", then
  // ": " (after a signal "; ") and lastMeaningfulLine(output) when there is
  // one.
  static std::string failureDetail(int code, std::string_view output);

 private:
  Subprocess(pid_t pid, bool groupLeader);
  // Whether the child has ended, without reaping it.
  bool ended() const;
  int signalTarget() const { return groupLeader_ ? -pid_ : pid_; }

  pid_t pid_ = -1;
  bool groupLeader_ = false;
  std::optional<int> code_;  // once reaped
  UniqueFd endSignal_;       // readable when the child ends (Linux process descriptor)
};
