#include "backup/git_refs.h"

#include <unicode/unistr.h>

#include "foundation/text.h"

namespace GitRefs {

std::string decode(std::string_view bytes) {
  std::string text;
  icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())))
      .toUTF8String(text);
  return text;
}

JSON record(std::string_view listing, std::string_view head) {
  const std::string text = decode(listing);
  JSON lines = JSON::array();
  std::string_view rest = text;
  for (;;) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) {
      if (!rest.empty()) lines.push(std::string(rest));
      break;
    }
    lines.push(std::string(rest.substr(0, end)));
    rest.remove_prefix(end + 1);
  }
  return JSON::object(
      {{"refs", std::move(lines)}, {"head", Text::trimWhitespaceAndNewlines(decode(head))}});
}

}  // namespace GitRefs
