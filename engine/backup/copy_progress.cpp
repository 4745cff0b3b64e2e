/*
 * Formats a copy's byte counters and elapsed time as one line of text.
 */
#include "backup/copy_progress.h"

#include <cmath>
#include <cstdio>

std::string copyProgressDetail(const Files::CopyProgress& progress, double seconds) {
  // Whole seconds as printed, so that exactly one reads "1 second".
  const double whole = std::nearbyint(seconds);
  char text[512];
  // snprintf cuts the text at 511 characters, so a very long phase costs the end of the line
  // instead of overrunning the buffer.
  std::snprintf(text, sizeof text, "%s: %.1f / %.1f MB processed; %.1f MB written; %.0f %s",
                progress.phase.c_str(), static_cast<double>(progress.scanned) / 1e6,
                static_cast<double>(progress.total) / 1e6,
                static_cast<double>(progress.written) / 1e6, whole,
                whole == 1.0 ? "second" : "seconds");
  return text;
}
