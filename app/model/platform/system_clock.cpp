/*
 * Supplies wall time and steady time in seconds, and callbacks that fire from the thread's event
 * loop.
 */
#include "platform/system_clock.h"

#include <QDateTime>
#include <chrono>

double SystemClock::now() const {
  return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

double SystemClock::monotonic() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SystemClock::startRepeating(int intervalMs, std::function<void()> tick) {
  // Assigning a new timer destroys the previous one, so a second call replaces the earlier tick.
  timer_ = std::make_unique<QTimer>();
  timer_->setInterval(intervalMs);
  QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), std::move(tick));
  timer_->start();
}

void SystemClock::after(int delayMs, std::function<void()> fire) {
  QTimer::singleShot(delayMs, std::move(fire));
}
