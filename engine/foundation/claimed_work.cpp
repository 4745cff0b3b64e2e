#include "foundation/claimed_work.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// Thrown on a worker to end a job whose work is being abandoned.
struct Abandoned {};

// How often the owner looks again before it sleeps until a job ends: a
// job of a small file ends within a few of these, and a sleeping owner
// costs every worker a wake-up call per job.
constexpr int ownerLooks = 64;

}  // namespace

unsigned defaultThreads() {
  if (const char* text = std::getenv("HALVORN_THREADS")) {
    unsigned n = 0;
    const char* end = text + std::strlen(text);
    auto [last, error] = std::from_chars(text, end, n);
    if (error == std::errc() && last == end && n >= 1 && n <= 64) return n;
  }
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

ClaimedWork::ClaimedWork(unsigned threads, std::size_t slots, Run run)
    : run_(std::move(run)),
      count_(std::max<std::size_t>(slots, 1)),
      slotStates_(std::make_unique<Slot[]>(count_)) {
  if (threads <= 1) return;
  threads_.reserve(threads);
  try {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  } catch (...) {
    stop();
    throw;
  }
}

ClaimedWork::~ClaimedWork() { stop(); }

void ClaimedWork::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  jobPublished_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void ClaimedWork::publish() {
  ++added_;
  published_.store(added_);
  // A worker that found nothing to claim sleeps; one that is busy claims
  // this job when it is done, unasked.
  if (idle_.load() > 0) {
    std::lock_guard lock(mutex_);
    jobPublished_.notify_one();
  }
}

bool ClaimedWork::claim(std::size_t& index) {
  std::size_t next = claimed_.load();
  while (next < published_.load()) {
    if (claimed_.compare_exchange_weak(next, next + 1)) {
      index = next;
      return true;
    }
  }
  return false;
}

void ClaimedWork::work() {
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
      jobPublished_.wait(lock, [this] { return stopping_ || claimed_.load() < published_.load(); });
      idle_.fetch_sub(1);
      if (stopping_) return;
      continue;
    }
    Slot& slot = slotStates_[index % count_];
    std::exception_ptr failure;
    try {
      run_(index % count_, between);
    } catch (const Abandoned&) {
    } catch (...) {
      failure = std::current_exception();
    }
    slot.failure = failure;
    slot.done.store(true);
    if (ownerWaiting_.load()) {
      std::lock_guard lock(mutex_);
      jobEnded_.notify_one();
    }
  }
}

std::exception_ptr ClaimedWork::release(Slot& slot) {
  std::exception_ptr failure = std::move(slot.failure);
  slot.failure = nullptr;
  slot.done.store(false);
  ++taken_;
  return failure;
}

void ClaimedWork::take(const std::function<void()>& check) {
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
      const bool ended = jobEnded_.wait_for(lock, std::chrono::milliseconds(2),
                                            [&] { return slot.done.load(); });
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
