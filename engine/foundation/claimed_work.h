// Many small jobs of one kind spread over a pool of threads and taken back
// one by one in the order they were added, so that a caller which consumes
// results in that order sees the same results, the same first failure and
// the same sequence of its own events as when it ran every job itself, one
// after another. Made for thousands of jobs (a file each): a free worker
// claims the next job itself, so a busy pool wakes no thread per job, and a
// worker is woken only when it had run out of jobs.
//
// The jobs live in a ring of slots that the owner fills: nextSlot() names
// the slot of the next job, the owner fills its own item for that slot and
// then calls publish(). run(slot, between) does the job on whichever thread
// claims it. take() completes the oldest job: runs it here when no worker
// has claimed it yet, else waits for it, calling the owner's check every
// few milliseconds; it rethrows the job's failure. The slot may be filled
// again once its job was taken. A job on a worker is given a between-callback
// that throws to stop it once the work is being abandoned; on the owner it
// is the owner's check.
//
// Only the thread that owns a ClaimedWork calls nextSlot, publish and take.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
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

class ClaimedWork {
 public:
  using Between = std::function<void()>;
  using Run = std::function<void(std::size_t slot, const Between& between)>;

  // threads 0 or 1 starts no worker: every job runs inside its take(). slots
  // (at least 1) bounds the jobs published and not yet taken.
  ClaimedWork(unsigned threads, std::size_t slots, Run run);
  // Stops the running jobs at their next between-call and waits for the
  // workers; jobs not taken are dropped with their failures.
  ~ClaimedWork();
  ClaimedWork(const ClaimedWork&) = delete;
  ClaimedWork& operator=(const ClaimedWork&) = delete;

  // The slot of the next job. Precondition: waiting() < slots().
  std::size_t nextSlot() const { return added_ % count_; }
  // The slot of the job that take() completes next.
  std::size_t oldestSlot() const { return taken_ % count_; }
  // Hands out the job of nextSlot() once the owner has filled its item.
  void publish();
  // Completes the oldest job published and not taken (see above).
  // Precondition: waiting() > 0.
  void take(const std::function<void()>& check);

  std::size_t waiting() const { return added_ - taken_; }
  std::size_t slots() const { return count_; }
  std::size_t workers() const { return threads_.size(); }

 private:
  struct Slot {
    std::atomic<bool> done{false};
    std::exception_ptr failure;
  };
  void work();
  void stop();
  // Claims the oldest job published and not claimed; false when there is none.
  bool claim(std::size_t& index);
  // Ends the take of the oldest job: its slot is free again.
  std::exception_ptr release(Slot& slot);

  Run run_;
  std::size_t count_;
  std::unique_ptr<Slot[]> slotStates_;
  std::size_t added_ = 0;  // published (owner only)
  std::size_t taken_ = 0;  // taken (owner only)
  std::atomic<std::size_t> published_{0};
  std::atomic<std::size_t> claimed_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<unsigned> idle_{0};          // workers waiting for a job
  std::atomic<bool> ownerWaiting_{false};  // the owner sleeps until a job ends
  std::mutex mutex_;
  std::condition_variable jobPublished_;
  std::condition_variable jobEnded_;
  std::vector<std::thread> threads_;
};
