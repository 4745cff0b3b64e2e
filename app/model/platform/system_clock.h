// The system's clock and a QTimer that repeats on the thread that created the
// clock (the main thread).
#pragma once

#include "platform/clock.h"

#include <QTimer>
#include <memory>

class SystemClock : public Clock {
 public:
  double now() const override;
  double monotonic() const override;
  void startRepeating(int intervalMs, std::function<void()> tick) override;
  void after(int delayMs, std::function<void()> fire) override;

 private:
  std::unique_ptr<QTimer> timer_;
};
