/*
 * Turns the raw output of the two Git queries into one JSON value that can be compared for
 * equality.
 */
#include "backup/git_refs.h"

#include "foundation/text.h"

namespace GitRefs {

JSON record(std::string_view listing, std::string_view head) {
  const std::string text = Text::decode(listing);
  JSON lines = JSON::array();
  // This is a view into text, which must stay alive and unchanged through the loop.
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
      {{"refs", std::move(lines)}, {"head", Text::trimWhitespaceAndNewlines(Text::decode(head))}});
}

}  // namespace GitRefs
