// The warning a backup records when its drive runs low on space.
#pragma once

#include <optional>
#include <string>

#include "foundation/json.h"

// Whether a recovery-point summary says the drive's size could not be read:
// its "total" is an integer of 0 or less (what a failed statvfs gives).
bool driveSizeUnknown(const JSON& summary);

// From a recovery-point summary: absent unless its "lowSpace" is true and
// the drive's size is known (an unknown size is not a low one); otherwise
// its warning texts joined with "; " and " (<free> GB free)", the free
// bytes (its "free" when an integer, else 0) in 10^9 bytes with one decimal.
std::optional<std::string> spaceWarning(const JSON& summary);
