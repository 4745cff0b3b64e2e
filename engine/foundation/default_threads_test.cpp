#include "foundation/default_threads.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <thread>

#include "test_support.h"

namespace {

// defaultThreads() on a thread of its own held to the first cores of the
// calling thread's set: count of them, or all of them when there are fewer.
unsigned onCores(int count) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  cpu_set_t held;
  CPU_ZERO(&held);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &held);
      ++taken;
    }
  unsigned threads = 0;
  std::thread([&] {
    if (sched_setaffinity(0, sizeof held, &held) == 0) threads = defaultThreads();
  }).join();
  return threads;
}

int allowedCores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
}

// A process held to fewer cores than the machine has (taskset, a container's
// share) starts only as many threads as it may run at once.
TEST(DefaultThreads, AreTheCoresTheProcessMayRunOnAtMostEight) {
  ScopedEnv unset("HALVORN_THREADS", nullptr);
  EXPECT_EQ(onCores(1), 1u);
  EXPECT_EQ(onCores(2), static_cast<unsigned>(std::min(allowedCores(), 2)));
  EXPECT_EQ(defaultThreads(), static_cast<unsigned>(std::clamp(allowedCores(), 1, 8)));
}

// Reads from the device wait for it far more than they compute: even on one
// core many of them are under way at once.
TEST(DefaultThreads, DeviceReadsAreSixteenOrTheCoresWhenMore) {
  ScopedEnv unset("HALVORN_THREADS", nullptr);
  EXPECT_EQ(deviceReadThreads(), std::max(16u, defaultThreads()));
}

TEST(DefaultThreads, TheEnvironmentsNumberFromOneToSixtyFourWins) {
  {
    ScopedEnv set("HALVORN_THREADS", "12");
    EXPECT_EQ(onCores(1), 12u);
    EXPECT_EQ(deviceReadThreads(), 12u);
  }
  for (const char* ignored : {"0", "65", "4x", ""}) {
    ScopedEnv set("HALVORN_THREADS", ignored);
    EXPECT_EQ(onCores(1), 1u) << ignored;
    EXPECT_EQ(deviceReadThreads(), std::max(16u, defaultThreads())) << ignored;
  }
}

}  // namespace
