/*
 * Raises SIGTERM and SIGINT in its own process to check that each sets the cancel flag, then
 * restores their default handling.
 */
#include "backup/signal_cancel.h"

#include <gtest/gtest.h>

namespace {

TEST(SignalCancel, TerminationAndInterruptOnlySetTheFlag) {
  installSignalCancel();
  for (int signal : {SIGTERM, SIGINT}) {
    engineSignalCancel = 0;
    ASSERT_EQ(std::raise(signal), 0);
    EXPECT_EQ(engineSignalCancel, 1) << signal;
  }
  engineSignalCancel = 0;
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace
