/*
 * Runs real shell commands through Eject::runTool to check the three ways a run can go: it ends by
 * itself, it cannot start, or it is stopped at its time-out.
 */
#include "foundation/platform/eject_tool_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "test_support.h"

namespace {

TEST(EjectTool, CapturesBothStreamsAndTheExitCode) {
  const auto outcome =
      Eject::runTool({"/bin/sh", "-c", "printf 'out\\n'; printf 'err\\377\\n' >&2; exit 3"}, 10);
  ASSERT_TRUE(outcome);
  // The octal 377 is the byte FF, invalid in UTF-8, so it comes back as U+FFFD, the bytes EF BF
  // BD.
  EXPECT_EQ(*outcome, (Eject::Outcome{3, "out\n", "err\xEF\xBF\xBD\n"}));

  const auto killed = Eject::runTool({"/bin/sh", "-c", "kill -TERM $$"}, 10);
  ASSERT_TRUE(killed);
  // An end by signal is told as the negative signal number.
  EXPECT_EQ(killed->code, -SIGTERM);

  EXPECT_EQ(Eject::runTool({"/nonexistent/diskutil", "eject", "disk4"}, 10),
            (Eject::Outcome{-1, "", "/nonexistent/diskutil could not start"}));
}

TEST(EjectTool, StopsAToolThatRunsPastItsTimeOut) {
  TempDir dir;
  const std::string marker = dir / "still-running";
  // The tool would write the marker after its pause; SIGTERM ends it first.
  const auto outcome = Eject::runTool({"/bin/sh", "-c", "sleep 5; : > \"$0\"", marker}, 0.2);
  EXPECT_FALSE(outcome);
  EXPECT_FALSE(exists(marker));
}

TEST(EjectTool, ATimeOutIsABoundForAToolThatIgnoresSigterm) {
  const auto since = std::chrono::steady_clock::now();
  // The time-out and the grace of 0.3 s each end the run after about 0.6 s, while the four pauses
  // would take 4 s.
  const auto outcome =
      Eject::runTool({"/bin/sh", "-c", "trap '' TERM; sleep 1; sleep 1; sleep 1; sleep 1"}, 0.3,
                     {0.3, 0.01, 5, {}});
  EXPECT_FALSE(outcome);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count(), 2);
}

}  // namespace
