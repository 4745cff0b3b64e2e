// A pool of threads for many small jobs, in one of two orders.
//
// In order: jobs of one kind spread over the threads and taken back one by
// one in the order they were added, so that a caller which consumes results
// in that order sees the same results, the same first failure and the same
// sequence of its own events as when it ran every job itself, one after
// another. Made for thousands of jobs (a file each): a free worker claims
// the next job itself, so a busy pool wakes no thread per job, and a worker
// is woken only when it had run out of jobs. The jobs live in a ring of
// slots that the owner fills: nextSlot() names the slot of the next job, the
// owner fills its own item for that slot and then calls publish(). The run
// given to the pool does the job of a slot on whichever thread claims it.
// take() completes the oldest job: runs it here when no worker has claimed
// it yet, else waits for it, calling the owner's check every few
// milliseconds; it rethrows the job's failure. The slot may be filled again
// once its job was taken. A job on a worker is given a between-callback that
// throws to stop it once the work is being abandoned; on the owner it is the
// owner's check. Only the thread that owns the pool calls nextSlot, publish
// and take.
//
// In any order: jobs that may add jobs (a folder's job adds one for each
// folder in it), run in no particular order by the workers and the thread
// that calls run(), until none is left or one fails. add() may be called
// from any thread; run() only by the owner, as often as it has jobs to run.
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

class WorkPool {
 public:
  using Between = std::function<void()>;
  using Run = std::function<void(std::size_t slot, const Between& between)>;
  using Job = std::function<void()>;

  // In order. threads 0 or 1 starts no worker: every job runs inside its
  // take(). slots (at least 1) bounds the jobs published and not yet taken.
  WorkPool(unsigned threads, std::size_t slots, Run run);
  // In any order: threads (0 counts as 1) run jobs at once, the caller of
  // run() among them, so one thread fewer is started.
  explicit WorkPool(unsigned threads);
  // Stops the running jobs in order at their next between-call and waits for
  // the workers; jobs not taken, or added and not run, are dropped with their
  // failures.
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // In order: the slot of the next job. Precondition: waiting() < slots().
  std::size_t nextSlot() const { return added_ % count_; }
  // In order: the slot of the job that take() completes next.
  std::size_t oldestSlot() const { return taken_ % count_; }
  // In order: hands out the job of nextSlot() once the owner has filled its item.
  void publish();
  // In order: completes the oldest job published and not taken (see above).
  // Precondition: waiting() > 0.
  void take(const std::function<void()>& check);
  std::size_t waiting() const { return added_ - taken_; }
  std::size_t slots() const { return count_; }

  // In any order: a job for the next run(), or for the one under way.
  void add(Job job);
  // In any order: runs the jobs added, and those they add, on this thread
  // and the workers until none is left or one fails. After a failure no
  // further job starts: the jobs running end, the jobs left are dropped, and
  // the first failure is rethrown.
  void run();

  std::size_t workers() const { return threads_.size(); }

 private:
  struct Slot {
    std::atomic<bool> done{false};
    std::exception_ptr failure;
  };
  void start(unsigned workers);
  void stop();
  // A worker's loop in order: claims and runs jobs until the pool stops.
  void workInOrder();
  // Claims the oldest job published and not claimed; false when there is none.
  bool claim(std::size_t& index);
  // Ends the take of the oldest job: its slot is free again.
  std::exception_ptr release(Slot& slot);
  // A worker's loop in any order: runs queued jobs until the pool stops.
  void workInAnyOrder();
  // Runs the first queued job with the lock released, and notes its failure.
  void runQueued(std::unique_lock<std::mutex>& lock);

  const bool inOrder_;
  // In order (added_ and taken_ of the owner only).
  Run run_;
  std::size_t count_ = 1;
  std::unique_ptr<Slot[]> slotStates_;
  std::size_t added_ = 0;
  std::size_t taken_ = 0;
  std::atomic<std::size_t> published_{0};
  std::atomic<std::size_t> claimed_{0};
  std::atomic<unsigned> idle_{0};          // workers waiting for a job
  std::atomic<bool> ownerWaiting_{false};  // the owner sleeps until a job ends
  std::condition_variable jobEnded_;

  // In any order (under mutex_).
  std::deque<Job> queue_;
  unsigned running_ = 0;
  std::exception_ptr failure_;

  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  // Workers wait here for a job; in any order the caller of run() too.
  std::condition_variable wake_;
  std::vector<std::thread> threads_;
};
