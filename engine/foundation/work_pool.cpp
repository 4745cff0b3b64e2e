#include "foundation/work_pool.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// Thrown on a worker to end a job whose work is being abandoned.
struct Abandoned {};

// How often the owner looks again before it sleeps until a job ends: a
// job of a small file ends within a few of these, and a sleeping owner
// costs every worker a wake-up call per job.
constexpr int ownerLooks = 64;

// Runs a job and gives back its failure; none when it was abandoned.
template <typename Job>
std::exception_ptr failureOf(const Job& job) {
  try {
    job();
  } catch (const Abandoned&) {
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

}  // namespace

WorkPool::WorkPool(unsigned threads, std::size_t slots, Run run)
    : inOrder_(true),
      run_(std::move(run)),
      count_(std::max<std::size_t>(slots, 1)),
      slotStates_(std::make_unique<Slot[]>(count_)) {
  if (threads > 1) start(threads);
}

WorkPool::WorkPool(unsigned threads) : inOrder_(false) {
  if (threads > 1) start(threads - 1);
}

WorkPool::~WorkPool() {
  stop();
}

void WorkPool::start(unsigned workers) {
  threads_.reserve(workers);
  try {
    for (unsigned i = 0; i < workers; ++i)
      threads_.emplace_back([this] { inOrder_ ? workInOrder() : workInAnyOrder(); });
  } catch (...) {
    stop();
    throw;
  }
}

void WorkPool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

// --- In order ----------------------------------------------------------------

void WorkPool::publish() {
  ++added_;
  published_.store(added_);
  // A worker that found nothing to claim sleeps; one that is busy claims
  // this job when it is done, unasked.
  if (idle_.load() > 0) {
    std::lock_guard lock(mutex_);
    wake_.notify_one();
  }
}

bool WorkPool::claim(std::size_t& index) {
  std::size_t next = claimed_.load();
  while (next < published_.load()) {
    if (claimed_.compare_exchange_weak(next, next + 1)) {
      index = next;
      return true;
    }
  }
  return false;
}

void WorkPool::workInOrder() {
  const Between between = [this] {
    if (stopping_.load(std::memory_order_acquire)) throw Abandoned{};
  };
  for (;;) {
    // Jobs left when the work is abandoned are never started.
    if (stopping_.load()) return;
    std::size_t index = 0;
    if (!claim(index)) {
      std::unique_lock lock(mutex_);
      idle_.fetch_add(1);
      wake_.wait(lock, [this] { return stopping_ || claimed_.load() < published_.load(); });
      idle_.fetch_sub(1);
      if (stopping_) return;
      continue;
    }
    Slot& slot = slotStates_[index % count_];
    slot.failure = failureOf([&] { run_(index % count_, between); });
    slot.done.store(true);
    if (ownerWaiting_.load()) {
      std::lock_guard lock(mutex_);
      jobEnded_.notify_one();
    }
  }
}

std::exception_ptr WorkPool::release(Slot& slot) {
  std::exception_ptr failure = std::move(slot.failure);
  slot.failure = nullptr;
  slot.done.store(false);
  ++taken_;
  return failure;
}

void WorkPool::take(const std::function<void()>& check) {
  const std::size_t index = taken_;
  Slot& slot = slotStates_[index % count_];
  std::size_t unclaimed = index;
  if (claimed_.compare_exchange_strong(unclaimed, index + 1)) {
    // No worker got to it: it runs here, with the owner's check.
    const Between between = check ? check : Between([] {});
    try {
      run_(index % count_, between);
    } catch (...) {
      release(slot);
      throw;
    }
    release(slot);
    return;
  }
  try {
    for (int look = 0; !slot.done.load(); ++look) {
      if (look < ownerLooks) {
        std::this_thread::yield();
        continue;
      }
      std::unique_lock lock(mutex_);
      ownerWaiting_.store(true);
      const bool ended =
          jobEnded_.wait_for(lock, std::chrono::milliseconds(2), [&] { return slot.done.load(); });
      ownerWaiting_.store(false);
      lock.unlock();
      if (ended) break;
      if (check) check();
    }
  } catch (...) {
    stop();
    throw;
  }
  if (std::exception_ptr failure = release(slot)) std::rethrow_exception(failure);
}

// --- In any order ------------------------------------------------------------

void WorkPool::add(Job job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void WorkPool::runQueued(std::unique_lock<std::mutex>& lock) {
  Job job = std::move(queue_.front());
  queue_.pop_front();
  ++running_;
  lock.unlock();
  std::exception_ptr failed = failureOf(job);
  job = nullptr;
  lock.lock();
  --running_;
  if (failed && !failure_) failure_ = std::move(failed);
  // The caller of run() waits for a failure or for the end of the last job.
  if (failure_ || (queue_.empty() && running_ == 0)) wake_.notify_all();
}

void WorkPool::workInAnyOrder() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || (!failure_ && !queue_.empty()); });
    if (stopping_) return;
    runQueued(lock);
  }
}

void WorkPool::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Nothing queued and nothing running: nothing is left that could add a job.
    wake_.wait(lock, [this] { return failure_ || !queue_.empty() || running_ == 0; });
    if (failure_ || queue_.empty()) break;
    runQueued(lock);
  }
  wake_.wait(lock, [this] { return running_ == 0; });
  queue_.clear();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}
