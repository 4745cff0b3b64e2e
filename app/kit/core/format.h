// Display texts shared by the views: run status words, beside the byte
// counts and times of the model's display_format.h (Format::bytes,
// Format::when and the clocks), which this header brings along.
#pragma once

#include "display_format.h"
#include "pill_kind.h"

#include <QString>

namespace Format {

// "New backup", "Unchanged", "Test passed", "Running", else the word with
// each word capitalised ("failed" gives "Failed"). Exact, case-sensitive.
QString runLabel(const QString& status);

// ok for "completed", "unchanged", "verified"; active for "running"; off for
// "cancelled", "skipped", "busy"; warn for every other word.
PillKind runKind(const QString& status);

}  // namespace Format
