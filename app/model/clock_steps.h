// The wall clock can be stepped (set by hand, or by the first time sync after
// a start): a time that the engine recorded while it ran ahead lies after
// the clock now once it has been set back. Such a time tells neither where
// its record stands among others nor when it happened.
#pragma once

// How far ahead of the clock a recorded time must lie to count as written
// while the clock ran ahead, rather than a moment after the clock was read.
inline constexpr double clockStepSlack = 60;

// `time` lies ahead of the clock's `now` (both seconds since 1970).
inline bool aheadOfClock(double time, double now) {
  return time > now + clockStepSlack;
}
