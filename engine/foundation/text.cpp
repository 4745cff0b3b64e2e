/*
 * Applies Unicode rules to UTF-8 texts held as plain bytes. Scans step through the bytes with
 * nextScalar and previousScalar, which report an ill-formed sequence as a negative value; the
 * caller decides what that means, such as ending a trim or escaping a byte. Normalisation, case
 * mapping and grapheme splitting go through ICU's UTF-16 strings and come back by toUtf8, some
 * with a short cut for ASCII.
 */
#include "foundation/text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace Text {
namespace {

const icu::Normalizer2* nfcNormalizer() {
  UErrorCode status = U_ZERO_ERROR;
  static const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
  return n;
}

// Decodes the scalar at offset i (advancing i); -1 for an invalid sequence.
UChar32 nextScalar(std::string_view s, int32_t& i) {
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
  return c;
}

UChar32 previousScalar(std::string_view s, int32_t& i) {
  UChar32 c;
  U8_PREV(reinterpret_cast<const uint8_t*>(s.data()), 0, i, c);
  return c;
}

// Moves in from both ends while trimmed accepts the scalar. An ill-formed sequence stops the scan,
// so broken bytes are kept. The backward scan ends at start, so a text of nothing but trimmed
// scalars gives an empty string.
template <typename Pred>
std::string trimWith(std::string_view s, Pred trimmed) {
  int32_t start = 0;
  const int32_t size = static_cast<int32_t>(s.size());
  while (start < size) {
    int32_t next = start;
    UChar32 c = nextScalar(s, next);
    if (c < 0 || !trimmed(c)) break;
    start = next;
  }
  int32_t end = size;
  while (end > start) {
    int32_t prev = end;
    UChar32 c = previousScalar(s, prev);
    if (c < 0 || !trimmed(c)) break;
    end = prev;
  }
  return std::string(s.substr(start, end - start));
}

bool isSeparator(UChar32 c) {
  const int8_t t = u_charType(c);
  return t == U_SPACE_SEPARATOR || t == U_LINE_SEPARATOR || t == U_PARAGRAPH_SEPARATOR;
}

// Lossy for ill-formed input: ICU puts U+FFFD in its place, so a caller that must keep the bytes
// checks isValidUtf8 first.
icu::UnicodeString toUnicode(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toUtf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isValidUtf8(std::string_view s) {
  int32_t i = 0;
  const int32_t size = static_cast<int32_t>(s.size());
  while (i < size) {
    if (nextScalar(s, i) < 0) return false;
  }
  return true;
}

std::string printable(std::string_view bytes) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  const int32_t size = static_cast<int32_t>(bytes.size());
  for (int32_t i = 0; i < size;) {
    const int32_t start = i;
    if (nextScalar(bytes, i) >= 0) {
      out.append(bytes.substr(start, i - start));
      continue;
    }
    const auto byte = static_cast<unsigned char>(bytes[start]);
    out += "\\x";
    out += hex[byte >> 4];
    out += hex[byte & 0xF];
    // nextScalar may have passed several bytes of one broken sequence. Going back to start + 1
    // tests each of them afresh: in E2 82 7A the first step takes E2 82 together, yet the two are
    // escaped separately and the z stays as it is.
    i = start + 1;
  }
  return out;
}

std::string decode(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  return toUtf8(toUnicode(bytes));
}

std::string nfc(std::string_view s) {
  if (isAscii(s) || !isValidUtf8(s)) return std::string(s);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString u = toUnicode(s);
  icu::UnicodeString out = nfcNormalizer()->normalize(u, status);
  if (U_FAILURE(status)) return std::string(s);
  return toUtf8(out);
}

bool equal(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // ASCII is its own NFC form, so two differing ASCII texts cannot be equivalent. Both must be
  // ASCII for this: U+212A, the Kelvin sign, normalises to a plain K.
  if (isAscii(a) && isAscii(b)) return false;
  return nfc(a) == nfc(b);
}

bool lexicographicallyPrecedes(std::string_view a, std::string_view b) {
  // UTF-8 byte order is code-point order.
  return a.compare(b) < 0;
}

void sort(std::vector<std::string>& texts) {
  std::stable_sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
    return lexicographicallyPrecedes(a, b);
  });
}

std::string trimWhitespaceAndNewlines(std::string_view s) {
  return trimWith(
      s, [](UChar32 c) { return isSeparator(c) || (c >= 0x09 && c <= 0x0D) || c == 0x85; });
}

std::string trimHorizontalWhitespace(std::string_view s) {
  return trimWith(s, [](UChar32 c) { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR; });
}

std::string trimBlanksAndTabs(std::string_view s) {
  return trimWith(s, [](UChar32 c) { return c == 0x20 || c == 0x09; });
}

std::size_t scalarCount(std::string_view s) {
  std::size_t count = 0;
  int32_t i = 0;
  const int32_t size = static_cast<int32_t>(s.size());
  while (i < size) {
    // An ill-formed sequence still moves i forward and counts as one.
    nextScalar(s, i);
    ++count;
  }
  return count;
}

namespace {

// Root-locale case mapping; ASCII texts take a byte loop instead of ICU.
std::string mapCase(std::string_view s, bool toUpper) {
  if (isAscii(s)) {
    // The range is 26 letters wide; for upper case, 'c' becomes 99 - 97 + 65 = 67, which is 'C'.
    const char from = toUpper ? 'a' : 'A', to = toUpper ? 'A' : 'a';
    std::string out(s);
    for (char& c : out)
      if (c >= from && c <= from + 25) c = static_cast<char>(c - from + to);
    return out;
  }
  icu::UnicodeString u = toUnicode(s);
  if (toUpper)
    u.toUpper(icu::Locale::getRoot());
  else
    u.toLower(icu::Locale::getRoot());
  return toUtf8(u);
}

}  // namespace

std::string upper(std::string_view s) {
  return mapCase(s, true);
}
std::string lower(std::string_view s) {
  return mapCase(s, false);
}

std::vector<std::string> graphemes(std::string_view s) {
  std::vector<std::string> out;
  icu::UnicodeString u = toUnicode(s);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without a break iterator each scalar becomes its own piece.
  if (U_FAILURE(status)) {
    int32_t i = 0;
    const int32_t size = static_cast<int32_t>(s.size());
    while (i < size) {
      int32_t start = i;
      nextScalar(s, i);
      out.emplace_back(s.substr(start, i - start));
    }
    return out;
  }
  // Boundaries are UTF-16 offsets into u, not byte offsets into s, so the pieces are cut from u.
  // For e, U+0301, x they are 0, 2 and 3, giving two pieces. The iterator keeps a reference to u,
  // which must stay unchanged while it runs.
  it->setText(u);
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    out.push_back(toUtf8(u.tempSubStringBetween(start, end)));
  }
  return out;
}

bool startsWithLetterOrNumber(std::string_view s) {
  if (s.empty()) return false;
  int32_t i = 0;
  UChar32 c = nextScalar(s, i);
  if (c < 0) return false;
  const uint32_t mask = U_GET_GC_MASK(c);
  return (mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// The pieces are views into text, valid only as long as its bytes. With '/' as separator, "/a//b"
// gives a and b: where two separators meet, end equals start and nothing is added.
std::vector<std::string_view> splitNonEmpty(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

}  // namespace Text
