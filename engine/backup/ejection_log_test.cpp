/*
 * Checks logTime against one fixed instant, so the result does not depend on the current clock.
 */
#include "backup/ejection_log.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(EjectLog, TimeInUtcWithMilliseconds) {
  using namespace std::chrono;
  const auto when = system_clock::time_point(seconds(1740820502) + milliseconds(123));
  EXPECT_EQ(Eject::logTime(when), "2025-03-01T09:15:02.123+00:00");
}

}  // namespace
