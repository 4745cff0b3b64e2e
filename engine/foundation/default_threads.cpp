#include "foundation/default_threads.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

unsigned defaultThreads() {
  if (const char* text = std::getenv("HALVORN_THREADS")) {
    unsigned n = 0;
    const char* end = text + std::strlen(text);
    auto [last, error] = std::from_chars(text, end, n);
    if (error == std::errc() && last == end && n >= 1 && n <= 64) return n;
  }
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}
