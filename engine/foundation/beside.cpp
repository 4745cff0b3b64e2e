#include "foundation/beside.h"

#include <chrono>

namespace {

// Thrown inside the job to end it once it is abandoned.
struct Abandoned {};

}  // namespace

// The thread starts last, once every member it uses is made.
Beside::Beside(Job job)
    : thread_([this, job = std::move(job)](std::stop_token stop) { runJob(job, stop); }) {}

void Beside::runJob(const Job& job, const std::stop_token& stop) {
  std::exception_ptr failure;
  try {
    job([&stop] {
      if (stop.stop_requested()) throw Abandoned{};
    });
  } catch (const Abandoned&) {
  } catch (...) {
    failure = std::current_exception();
  }
  std::lock_guard lock(mutex_);
  failure_ = failure;
  done_ = true;
  ended_.notify_all();
}

void Beside::abandon() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void Beside::wait(const std::function<void()>& check) {
  if (!thread_.joinable()) {  // waited for already
    if (failure_) std::rethrow_exception(failure_);
    return;
  }
  try {
    std::unique_lock lock(mutex_);
    while (!ended_.wait_for(lock, std::chrono::milliseconds(5), [this] { return done_; })) {
      lock.unlock();
      if (check) check();
      lock.lock();
    }
  } catch (...) {
    abandon();
    throw;
  }
  thread_.join();
  if (failure_) std::rethrow_exception(failure_);
}

bool Beside::failed() const {
  std::lock_guard lock(mutex_);
  return done_ && failure_;
}
