// The current time, the model's repeating timer and its one-off waits, injectable so tests can
// set the time and fire the timer themselves.
#pragma once

#include <functional>

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970, on the wall clock, which can be stepped.
  virtual double now() const = 0;
  // Seconds on a clock that only counts up, whatever is done to the wall
  // clock; its zero means nothing.
  virtual double monotonic() const = 0;
  // Calls `tick` on the main thread every `intervalMs` for the life of the
  // clock. Called once by the model.
  virtual void startRepeating(int intervalMs, std::function<void()> tick) = 0;
  // Calls `fire` once on the main thread after `delayMs`, without blocking.
  virtual void after(int delayMs, std::function<void()> fire) = 0;
};
