// The reference record of a Git repository, as a Git archive item keeps it
// for each mirror: {"refs": the lines of the reference listing, "head": the
// HEAD commit}. Two records are equal exactly when the repository's
// references (names, objects, order) and HEAD are.
#pragma once

#include <string>
#include <string_view>

#include "foundation/json.h"

namespace GitRefs {

// A tool's output as text: UTF-8 with every invalid sequence replaced by
// U+FFFD.
std::string decode(std::string_view bytes);

// The record of the reference listing's output ("<name> <object>" lines)
// and the HEAD query's output, both decoded: "refs" is the listing split at
// every line feed, empty lines kept, the one empty element after a final
// line feed dropped; "head" is the HEAD output trimmed of white space and
// newlines.
JSON record(std::string_view listing, std::string_view head);

}  // namespace GitRefs
