#include "foundation/subprocess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include "foundation/errors.h"
#include "test_support.h"

namespace {

using Clock = Subprocess::Clock;

double secondsSince(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

Subprocess sh(const std::string& script, int output = -1, bool newSession = false) {
  Subprocess::Setup setup;
  setup.arguments = {"/bin/sh", "-c", script};
  setup.output = output;
  setup.newSession = newSession;
  return Subprocess::start(setup);
}

// Starts `script` in a session of its own and returns once it has written
// its first line: the script says "ready" once its traps are set.
Subprocess startReady(const std::string& script) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw OSError(errno, "pipe");
  Subprocess child = sh(script, ends[1], true);
  ::close(ends[1]);
  char c = 0;
  while (::read(ends[0], &c, 1) == 1 && c != '\n') {
  }
  ::close(ends[0]);
  return child;
}

// A sender that drops SIGKILL: the child outlives it, as one stuck in the
// kernel on a failing drive does.
int dropKill(pid_t pid, int signal) {
  return signal == SIGKILL ? 0 : ::kill(pid, signal);
}

TEST(Subprocess, EndedChildrenGiveTheirCodeOnce) {
  Subprocess exits = sh("exit 7");
  EXPECT_EQ(exits.wait(), 7);
  EXPECT_EQ(exits.poll(), 7);  // reaped once, answered again
  Subprocess killed = sh("kill -TERM $$");
  EXPECT_EQ(killed.waitUntil(Clock::now() + std::chrono::seconds(10)), -SIGTERM);
}

TEST(Subprocess, WaitingEndsAtTheDeadlineOrAsSoonAsTheChildEnds) {
  Subprocess sleeper = sh("sleep 30");
  const auto since = Clock::now();
  EXPECT_EQ(sleeper.waitUntil(since + std::chrono::milliseconds(100)), std::nullopt);
  EXPECT_GE(secondsSince(since), 0.1);
  EXPECT_EQ(sleeper.stop({0.5, 0.01, 5, {}}), -SIGTERM);

  Subprocess quick = sh("sleep 0.05");
  const auto quickSince = Clock::now();
  EXPECT_EQ(quick.waitUntil(quickSince + std::chrono::seconds(20)), 0);
  EXPECT_LT(secondsSince(quickSince), 5);
}

TEST(Subprocess, StartFailuresAreOperatingSystemErrors) {
  const std::vector<std::pair<std::vector<std::string>, int>> cases = {
      {{}, EINVAL},
      {{"/bin/true", std::string("a\0b", 3)}, EINVAL},
      {{"/nonexistent/tool"}, ENOENT},
  };
  for (const auto& [arguments, number] : cases) {
    Subprocess::Setup setup;
    setup.arguments = arguments;
    try {
      Subprocess::start(setup);
      ADD_FAILURE() << "started " << arguments.size();
    } catch (const OSError& e) {
      EXPECT_EQ(e.number(), number);
    }
  }
}

TEST(Subprocess, GetsTheGivenEnvironmentAndDescriptorsOnly) {
  TempDir dir;
  const std::string outputPath = dir / "out";
  UniqueFd output(::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  UniqueFd passed(::open("/dev/zero", O_RDONLY | O_CLOEXEC));
  UniqueFd leaked(::open("/dev/full", O_RDONLY));  // not close-on-exec
  Subprocess::Setup setup;
  setup.arguments = {"/bin/sh", "-c", "echo \"$PROBE\"; exec sleep 30"};
  setup.environment = std::vector<std::string>{"PROBE=given"};
  setup.output = output.get();
  setup.passedOn = {passed.get()};
  Subprocess child = Subprocess::start(setup);
  // Its descriptors, once the shell has become sleep.
  const std::map<int, std::string> expected = {
      {0, "/dev/null"}, {1, outputPath}, {2, "/dev/null"}, {3, "/dev/zero"}};
  ASSERT_TRUE(waitUntil(
      [&] { return readFile("/proc/" + std::to_string(child.pid()) + "/comm") == "sleep\n"; }));
  const std::map<int, std::string> fds = settledDescriptors(child.pid(), expected);
  child.stop({1, 0.01, 5, {}});
  EXPECT_EQ(readFile(outputPath), "given\n");
  EXPECT_EQ(fds, expected);
}

TEST(Subprocess, StopEscalatesToSigkillForAChildThatIgnoresSigterm) {
  Subprocess stubborn = startReady("trap '' TERM; echo ready; sleep 30 & wait");
  const auto since = Clock::now();
  EXPECT_EQ(stubborn.stop({0.3, 0.01, 5, {}}), -SIGKILL);
  EXPECT_LT(secondsSince(since), 3);
}

TEST(Subprocess, AChildThatOutlivesSigkillIsLeftBehindAtTheHardDeadline) {
  Subprocess stuck = startReady("trap '' TERM; echo ready; while :; do sleep 0.05; done");
  const auto since = Clock::now();
  EXPECT_EQ(stuck.stop({0.2, 0.01, 0.3, dropKill}), std::nullopt);
  const double took = secondsSince(since);
  EXPECT_GE(took, 0.5);
  EXPECT_LT(took, 3);
  ::kill(-stuck.pid(), SIGKILL);
  EXPECT_EQ(stuck.wait(), -SIGKILL);
}

}  // namespace
