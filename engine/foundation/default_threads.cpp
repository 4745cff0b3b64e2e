#include "foundation/default_threads.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

namespace {

// The cores the calling thread may run on; the machine's where the system
// does not say.
unsigned usableCores() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count >= 1) return static_cast<unsigned>(count);
  }
#endif
  return std::thread::hardware_concurrency();
}

// The number HALVORN_THREADS holds, when it is one from 1 to 64.
std::optional<unsigned> threadsAsked() {
  const char* text = std::getenv("HALVORN_THREADS");
  if (!text) return std::nullopt;
  unsigned n = 0;
  const char* end = text + std::strlen(text);
  auto [last, error] = std::from_chars(text, end, n);
  if (error == std::errc() && last == end && n >= 1 && n <= 64) return n;
  return std::nullopt;
}

}  // namespace

unsigned defaultThreads() {
  return threadsAsked().value_or(std::clamp(usableCores(), 1u, 8u));
}

unsigned deviceReadThreads() {
  return threadsAsked().value_or(std::max(16u, defaultThreads()));
}
