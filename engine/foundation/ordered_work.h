// Jobs spread over a pool of threads and taken back one by one in the order
// they were added, so that a caller which consumes results in that order
// sees the same results, the same first failure and the same sequence of
// its own events as when it ran every job itself, one after another.
//
// Only the thread that owns an OrderedWork adds and takes; jobs run on the
// workers (or, when it gets there first, on the owner inside take). A job
// receives a callback to call between its steps: on the owner it is the
// owner's check, on a worker it throws to stop the job once the work is
// being abandoned (the owner's check failed, or the OrderedWork is going
// away). A job's failure is kept and rethrown by the take that reaches it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The number of threads for hashing: the environment variable
// HALVORN_THREADS when it holds a number from 1 to 64, else the machine's
// cores, at most 8.
unsigned defaultThreads();

class OrderedWork {
 public:
  using Between = std::function<void()>;
  using Job = std::function<void(const Between& between)>;

  // threads 0 or 1 starts no worker: every job runs inside its take(), so
  // the order of everything is exactly that of a plain loop.
  explicit OrderedWork(unsigned threads);
  // Drops the jobs not started, stops the running ones at their next
  // between-call and waits for the workers. Failures of jobs not taken are
  // dropped with them. No deadline: the workers are threads of this process,
  // so a job stuck in a read of a failing drive ends only with the process,
  // which the action's caller stops as a whole.
  ~OrderedWork();
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  void add(Job job);
  // Completes the oldest job not yet taken: runs it here with check as its
  // between-callback when no worker has started it, else waits for it,
  // calling check every few milliseconds while waiting. Rethrows the job's
  // failure; a failure of check abandons the work and passes through (the
  // check is the caller's way out of a wait that has no deadline).
  // Precondition: added() > taken.
  void take(const std::function<void()>& check);

  // Jobs added and not yet taken.
  std::size_t waiting() const { return slots_.size(); }
  // Workers started (0 when every job runs in take).
  std::size_t workers() const { return threads_.size(); }

 private:
  struct Slot {
    Job job;
    bool started = false;
    bool done = false;
    std::exception_ptr failure;
  };
  void work();
  void stop();

  std::deque<std::shared_ptr<Slot>> slots_;  // added, not taken (owner only)
  std::mutex mutex_;
  std::condition_variable ready_;     // a job was added, or stopping
  std::condition_variable finished_;  // a job finished
  std::deque<std::shared_ptr<Slot>> todo_;  // added, not started (under mutex_)
  std::atomic<bool> stopping_ = false;      // written under mutex_
  std::vector<std::thread> threads_;
};
