// Every rule the engine applies to texts. Texts are UTF-8 std::string.
// Equality is Unicode canonical equivalence; order is code-point order (the
// byte order of UTF-8), with no locale and no normalisation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Text {

// True when the two texts are canonically equivalent (equal NFC forms).
bool equal(std::string_view a, std::string_view b);

// The NFC form. Invalid UTF-8 is returned unchanged.
std::string nfc(std::string_view s);

// Code-point order: true when a sorts before b.
bool lexicographicallyPrecedes(std::string_view a, std::string_view b);

// Sorts ascending by lexicographicallyPrecedes.
void sort(std::vector<std::string>& texts);

// Trims Unicode separators (general category Z), U+0009 to U+000D and U+0085.
std::string trimWhitespaceAndNewlines(std::string_view s);
// Trims horizontal white space: U+0009 and the space separators (Zs).
std::string trimHorizontalWhitespace(std::string_view s);
// Trims only blanks (U+0020) and tabs (U+0009).
std::string trimBlanksAndTabs(std::string_view s);

// The number of Unicode scalars.
std::size_t scalarCount(std::string_view s);

// Case mapping with the root locale ("ß" upper-cases to "SS").
std::string upper(std::string_view s);
std::string lower(std::string_view s);

bool isValidUtf8(std::string_view s);
// Bytes as text: UTF-8 with every ill-formed sequence replaced by U+FFFD.
std::string decode(std::string_view bytes);
bool isAscii(std::string_view s);
// Bytes as a message shows them (a file name, a path): valid UTF-8 as it
// stands, every byte that is no part of a valid sequence as \xNN (upper-case
// hexadecimal), so a name that is no text can still be found from its message.
std::string printable(std::string_view bytes);

// The user-perceived characters (extended grapheme clusters), in order.
std::vector<std::string> graphemes(std::string_view s);

// True when the first scalar of the text is a letter (L*) or a number (N*).
bool startsWithLetterOrNumber(std::string_view s);

// The pieces of text between separators, empty pieces left out (the lines
// of a tool's output, the fields of a table line, the components of a path).
std::vector<std::string_view> splitNonEmpty(std::string_view text, char separator);

}  // namespace Text
