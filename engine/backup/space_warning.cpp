/*
 * Builds the low-space text from a summary, testing each member's presence and JSON type before
 * reading it, so an incomplete summary is handled too.
 */
#include "backup/space_warning.h"

#include <cstdio>

bool driveSizeUnknown(const JSON& summary) {
  const JSON* total = summary.get("total");
  return total && total->intValue() && *total->intValue() <= 0;
}

std::optional<std::string> spaceWarning(const JSON& summary) {
  const JSON* low = summary.get("lowSpace");
  if (!low || !low->boolValue() || !*low->boolValue()) return std::nullopt;
  if (driveSizeUnknown(summary)) return std::nullopt;

  const JSON* freeValue = summary.get("free");
  const double freeBytes =
      freeValue && freeValue->intValue() ? static_cast<double>(*freeValue->intValue()) : 0.0;

  std::string text;
  const JSON* warnings = summary.get("warnings");
  if (warnings && warnings->arrayValue()) {
    for (const JSON& warning : *warnings->arrayValue()) {
      if (!warning.string()) continue;
      if (!text.empty()) text += "; ";
      text += *warning.string();
    }
  }
  char freeText[64];
  // With 1234567890 free bytes this gives " (1.2 GB free)"; when there are no warning texts, the
  // result is this part alone, leading space included.
  std::snprintf(freeText, sizeof freeText, " (%.1f GB free)", freeBytes / 1e9);
  return text + freeText;
}
