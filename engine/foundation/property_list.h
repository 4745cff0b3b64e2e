// Reading the property lists that the platform's tools print (XML or binary).
#pragma once

#include <optional>
#include <string_view>

#include "foundation/json.h"

namespace PropertyList {

// The top-level dictionary of a property list as a JSON object, or absent
// when the bytes are not a property list or its top level is not a
// dictionary. Booleans stay booleans, integers become ints (signed 64 bits),
// reals doubles, strings texts, arrays and dictionaries lists and objects;
// dates, data and the other cases become null, which every reader takes as
// "of another type". Nesting deeper than JSON::maxDepth becomes null as well.
std::optional<JSON> dictionary(std::string_view bytes);

}  // namespace PropertyList
