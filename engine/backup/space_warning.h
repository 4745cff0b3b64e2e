// The warning a backup records when its drive runs low on space.
#pragma once

#include <optional>
#include <string>

#include "foundation/json.h"

// From a recovery-point summary: absent unless its "lowSpace" is true;
// otherwise its warning texts joined with "; " and " (<free> GB free)", the
// free bytes (its "free" when an integer, else 0) in 10^9 bytes with one
// decimal.
std::optional<std::string> spaceWarning(const JSON& summary);
