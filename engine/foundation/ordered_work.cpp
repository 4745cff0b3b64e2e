#include "foundation/ordered_work.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// Thrown on a worker to end a job whose work is being abandoned.
struct Abandoned {};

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

OrderedWork::OrderedWork(unsigned threads) {
  if (threads <= 1) return;
  threads_.reserve(threads);
  try {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  } catch (...) {
    stop();
    throw;
  }
}

OrderedWork::~OrderedWork() { stop(); }

void OrderedWork::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    todo_.clear();
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void OrderedWork::add(Job job) {
  auto slot = std::make_shared<Slot>();
  slot->job = std::move(job);
  slots_.push_back(slot);
  if (threads_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    todo_.push_back(std::move(slot));
  }
  ready_.notify_one();
}

void OrderedWork::work() {
  const Between between = [this] {
    // An atomic flag: a job of a small file calls this as often as it
    // reads, and a lock here would be taken by every worker for each.
    if (stopping_.load(std::memory_order_acquire)) throw Abandoned{};
  };
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return stopping_ || !todo_.empty(); });
    if (stopping_) return;
    std::shared_ptr<Slot> slot = std::move(todo_.front());
    todo_.pop_front();
    slot->started = true;
    lock.unlock();
    std::exception_ptr failure;
    try {
      slot->job(between);
    } catch (const Abandoned&) {
    } catch (...) {
      failure = std::current_exception();
    }
    slot->job = nullptr;  // its captures go on this thread, not the owner's
    lock.lock();
    slot->failure = failure;
    slot->done = true;
    finished_.notify_all();
  }
}

void OrderedWork::take(const std::function<void()>& check) {
  std::shared_ptr<Slot> slot = std::move(slots_.front());
  slots_.pop_front();
  bool here = threads_.empty();
  if (!here) {
    std::lock_guard lock(mutex_);
    if (!slot->started) {
      // Still queued, so it is the oldest queued job: the owner runs it.
      todo_.erase(std::find(todo_.begin(), todo_.end(), slot));
      slot->started = here = true;
    }
  }
  if (here) {
    const Between between = check ? check : Between([] {});
    slot->job(between);
    return;
  }
  try {
    std::unique_lock lock(mutex_);
    while (!slot->done) {
      if (finished_.wait_for(lock, std::chrono::milliseconds(2), [&] { return slot->done; }))
        break;
      lock.unlock();
      if (check) check();
      lock.lock();
    }
  } catch (...) {
    stop();
    throw;
  }
  if (slot->failure) std::rethrow_exception(slot->failure);
}
