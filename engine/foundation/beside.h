// One job on a thread of its own while the calling thread does something
// else (a copy tool runs, another tree is read), so that two passes that do
// not depend on each other take the time of the longer one. The job gets a
// between-callback that throws to stop it once it is abandoned; the caller's
// own check runs only on the caller's thread, which waits for the job.
// The job's thread is abandoned through its stop token.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

class Beside {
 public:
  using Between = std::function<void()>;
  using Job = std::function<void(const Between& between)>;

  explicit Beside(Job job);
  // Abandons a job still running (at its next between-call) and waits for
  // its thread.
  ~Beside() = default;
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;

  // Waits for the end of the job, calling check every few milliseconds
  // (a failure of check abandons the job and passes through), then rethrows
  // the job's failure (again on every later call).
  void wait(const std::function<void()>& check);
  // Whether the job has ended with a failure (without waiting).
  bool failed() const;

 private:
  // The job on its thread, its end and failure noted for wait().
  void runJob(const Job& job, const std::stop_token& stop);
  void abandon();

  mutable std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::exception_ptr failure_;
  // Last: destroying it asks the job to stop and waits for it, before the
  // members the job's thread uses go.
  std::jthread thread_;
};
