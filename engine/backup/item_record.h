// Reading item records and source entries as the workers, publishing and the
// restore test do: a field of the wrong case counts as absent.
#pragma once

#include <string>
#include <string_view>

#include "foundation/json.h"

namespace ItemRecord {

// The text under key, or the empty text when it is missing or not a text.
std::string text(const JSON& object, std::string_view key);

// The item's "inventory" when it is an object, else the empty object.
const JSON& inventory(const JSON& item);

}  // namespace ItemRecord
