/*
 * Hashes on the calling thread until a second block is added, then, if asked to, passes items
 * through a queue to one worker that continues the same hash state. mutex_ guards the queue and
 * its counters, and changed_ signals both new work and finished work. finish() drains the queue
 * and joins the worker before it reads the digest.
 */
#include "foundation/block_hasher.h"

#include <chrono>

namespace Files {

namespace {

// How long a wait lasts before check runs again.
constexpr auto checkInterval = std::chrono::milliseconds(10);

}  // namespace

BlockHasher::BlockHasher(HashBuffer& buffer, bool alongside, const Check* check)
    : alongside_(alongside), check_(check && *check ? check : nullptr) {
  blocks_[0] = buffer.bytes.get();
}

BlockHasher::~BlockHasher() {
  if (thread_.joinable()) {
    thread_.request_stop();
    {
      // Taking the lock keeps this wake-up from falling between the worker's test of stop and its
      // sleep, where it would be lost and join() would hang.
      const std::lock_guard lock(mutex_);
      changed_.notify_all();
    }
    thread_.join();
  }
}

char* BlockHasher::block() {
  if (thread_.joinable()) {
    // The block handed on ring blocks ago is free once fewer are pending.
    std::unique_lock lock(mutex_);
    // With a ring of 4, queueing blocks 0 to 3 makes pending_ 4 and next_ 0 again; block 0 may be
    // refilled only once its hashing brings pending_ down to 3.
    waitFor(lock, [&] { return pending_ < ring; });
  }
  return blocks_[next_];
}

void BlockHasher::add(std::size_t size) {
  if (!thread_.joinable() && alongside_ && handed_) {
    for (std::size_t i = 1; i < ring; ++i) {
      owned_[i - 1] = std::make_unique_for_overwrite<char[]>(hashBlock);
      blocks_[i] = owned_[i - 1].get();
    }
    thread_ = std::jthread([this](const std::stop_token& stop) { work(stop); });
  }
  handed_ = true;
  if (!thread_.joinable()) {
    hash_.update(blocks_[next_], size);
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back({blocks_[next_], size, 0});
    ++pending_;
    changed_.notify_all();
  }
  next_ = (next_ + 1) % ring;
}

void BlockHasher::zeros(off_t count) {
  if (count <= 0) return;
  if (thread_.joinable()) {
    const std::lock_guard lock(mutex_);
    queue_.push_back({nullptr, 0, count});
    changed_.notify_all();
    return;
  }
  hash_.zeros(static_cast<std::uint64_t>(count), [this] {
    if (check_) (*check_)();
    return true;
  });
}

std::string BlockHasher::finish() {
  if (thread_.joinable()) {
    {
      std::unique_lock lock(mutex_);
      // An empty queue is not enough: the worker removes an item before hashing it, and busy_
      // covers that time.
      waitFor(lock, [&] { return queue_.empty() && !busy_; });
    }
    thread_.request_stop();
    {
      const std::lock_guard lock(mutex_);
      changed_.notify_all();
    }
    thread_.join();
  }
  return hash_.finish();
}

template <typename Ready>
void BlockHasher::waitFor(std::unique_lock<std::mutex>& lock, Ready ready) {
  while (!ready()) {
    changed_.wait_for(lock, checkInterval);
    if (check_ && !ready()) {
      // Unlocked so that the worker can go on while check runs; if check throws, no lock is held.
      lock.unlock();
      (*check_)();
      lock.lock();
    }
  }
}

void BlockHasher::work(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stop.stop_requested() || !queue_.empty(); });
    if (stop.stop_requested()) return;
    const Item item = queue_.front();
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    if (item.data) {
      hash_.update(item.data, item.size);
    } else {
      hash_.zeros(static_cast<std::uint64_t>(item.zeros),
                  [&stop] { return !stop.stop_requested(); });
    }
    lock.lock();
    busy_ = false;
    if (item.data) --pending_;
    changed_.notify_all();
  }
}

}  // namespace Files
