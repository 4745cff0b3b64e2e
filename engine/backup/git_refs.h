// The reference record of a Git repository, as a Git archive item keeps it
// for each mirror: {"refs": the lines of the reference listing, "head": the
// HEAD commit}. Two records are equal exactly when the repository's
// references (names, objects, order) and HEAD are.
#pragma once

#include <string>
#include <string_view>

#include "foundation/json.h"

namespace GitRefs {

// The record of the reference listing's output ("<name> <object>" lines)
// and the HEAD query's output, both decoded with Text::decode: "refs" is the
// listing split at every line feed, empty lines kept, the one empty element
// after a final line feed dropped; "head" is the HEAD output trimmed of white
// space and newlines.
JSON record(std::string_view listing, std::string_view head);

}  // namespace GitRefs
