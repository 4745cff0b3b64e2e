#include "foundation/claimed_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Many more jobs than slots, of uneven lengths, so that slots are filled
// again while later jobs run: every result is taken in order, once, with
// the item its slot held when the job was published, and a failure comes
// out of the take of its own job, after every earlier one.
TEST(ClaimedWork, TakesEveryJobInOrderWithItsOwnFailure) {
  constexpr int jobs = 2000;
  constexpr int failing = 1234;
  for (unsigned threads : {0u, 1u, 2u, 8u}) {
    std::vector<int> items(threads * 4 + 1);
    std::vector<int> results(items.size());
    std::atomic<int> runs = 0;
    ClaimedWork work(threads, items.size(), [&](std::size_t slot, const ClaimedWork::Between&) {
      ++runs;
      const int item = items[slot];
      // Every seventh job is longer: some computation, not a wait.
      if (item % 7 == 0) {
        volatile unsigned sum = 0;
        for (unsigned i = 0; i < 20000; ++i) sum = sum + i;
      }
      if (item == failing) throw std::runtime_error("job " + std::to_string(item));
      results[slot] = item * 3;
    });
    std::vector<int> taken;
    std::string failure;
    const auto takeOldest = [&] {
      const std::size_t slot = work.oldestSlot();
      const int item = items[slot];
      try {
        work.take({});
        taken.push_back(results[slot] / 3);
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(item, failing);
        failure = e.what();
        taken.push_back(-item);
      }
    };
    for (int i = 0; i < jobs; ++i) {
      while (work.waiting() >= work.slots()) takeOldest();
      items[work.nextSlot()] = i;
      work.publish();
    }
    while (work.waiting() > 0) takeOldest();

    ASSERT_EQ(taken.size(), static_cast<std::size_t>(jobs)) << threads;
    for (int i = 0; i < jobs; ++i)
      EXPECT_EQ(taken[i], i == failing ? -i : i) << threads << " threads, job " << i;
    EXPECT_EQ(failure, "job 1234") << threads;
    EXPECT_EQ(runs, jobs) << threads;
  }
}

// A check that fails while the owner waits abandons the work: the running
// job is stopped at its next between-call and nothing outlives the work.
TEST(ClaimedWork, AFailingCheckAbandonsTheRunningJobs) {
  std::atomic<int> stopped = 0;
  std::atomic<bool> running = false;
  {
    ClaimedWork work(2, 4, [&](std::size_t, const ClaimedWork::Between& between) {
      running = true;
      try {
        for (;;) {
          between();
          std::this_thread::yield();
        }
      } catch (...) {
        ++stopped;
        throw;
      }
    });
    work.publish();
    while (!running) std::this_thread::yield();
    EXPECT_THROW(work.take([] { throw std::logic_error("cancelled"); }), std::logic_error);
  }
  EXPECT_EQ(stopped, 1);
}

}  // namespace
