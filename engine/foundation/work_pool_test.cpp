#include "foundation/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Many more jobs than slots, of uneven lengths, so that slots are filled
// again while later jobs run: every result is taken in order, once, with
// the item its slot held when the job was published, and a failure comes
// out of the take of its own job, after every earlier one.
TEST(WorkPool, TakesEveryJobInOrderWithItsOwnFailure) {
  constexpr int jobs = 2000;
  constexpr int failing = 1234;
  for (unsigned threads : {0u, 1u, 2u, 8u}) {
    std::vector<int> items(threads * 4 + 1);
    std::vector<int> results(items.size());
    std::atomic<int> runs = 0;
    WorkPool work(threads, items.size(), [&](std::size_t slot, const WorkPool::Between&) {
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
TEST(WorkPool, AFailingCheckAbandonsTheRunningJobs) {
  std::atomic<int> stopped = 0;
  std::atomic<bool> running = false;
  {
    WorkPool work(2, 4, [&](std::size_t, const WorkPool::Between& between) {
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

// Jobs in any order that add jobs, as a walk of a tree adds a job for each
// folder: every one runs once, the run ends only when the last has ended, and
// the pool serves a second run.
TEST(WorkPool, RunsJobsThatAddJobsUntilNoneIsLeft) {
  for (unsigned threads : {0u, 1u, 2u, 8u}) {
    WorkPool pool(threads);
    std::vector<std::atomic<int>> runs(4000);
    std::function<void(std::size_t)> job = [&](std::size_t node) {
      ++runs[node];
      for (std::size_t child : {2 * node + 1, 2 * node + 2})
        if (child < runs.size()) pool.add([&job, child] { job(child); });
    };
    for (int round = 1; round <= 2; ++round) {
      pool.add([&] { job(0); });
      pool.run();
      for (std::size_t i = 0; i < runs.size(); ++i)
        ASSERT_EQ(runs[i], round) << threads << " threads, job " << i;
    }
  }
}

// A failure ends the run with that failure; jobs left over are dropped, so
// the next run neither runs them nor fails with the old failure.
TEST(WorkPool, AFailureEndsTheRunInAnyOrder) {
  for (unsigned threads : {1u, 4u}) {
    WorkPool pool(threads);
    std::atomic<int> runs = 0;
    for (int i = 0; i < 1000; ++i)
      pool.add([&runs, i] {
        ++runs;
        if (i == 500) throw std::runtime_error("job 500");
      });
    try {
      pool.run();
      ADD_FAILURE() << threads << " threads: the run did not fail";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "job 500");
    }
    // One thread runs the jobs in the order they were added.
    if (threads == 1) {
      EXPECT_EQ(runs, 501);
    }
    const int before = runs;
    pool.add([&runs] { ++runs; });
    pool.run();
    EXPECT_EQ(runs, before + 1) << threads;
  }
}

}  // namespace
