// Display texts shared by the views: run status words, beside the byte
// counts and times of the model's display_format.h (Format::bytes,
// Format::when and the clocks), which this header brings along.
#pragma once

#include "display_format.h"
#include "pill_kind.h"
#include "run_status.h"

#include <QString>

namespace Format {

// "New backup", "Unchanged", "Test passed", "Running" for the states of
// those words, else the status word `word` with each word capitalised
// ("failed" gives "Failed").
QString runLabel(RunStatus::State state, const QString& word);

// ok for completed, unchanged, verified; active for running; off for
// cancelled, skipped, busy; warn for every other state.
PillKind runKind(RunStatus::State state);

}  // namespace Format
