/*
 * Turns raw argument strings into one checked Parsed value, or throws UsageError. The loop in
 * parse splits names from values and settles the action word; the checks after it run only once
 * the whole line is read, so a value replaced by a later occurrence is not checked. parse calls
 * parseInteger only to accept or reject, and the stored value stays text.
 */
#include "backup/command_line.h"

#include <algorithm>
#include <charconv>

#include "foundation/sources.h"
#include "foundation/text.h"

namespace CommandLine {

namespace {

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

Parsed parse(const std::vector<std::string>& args) {
  Parsed parsed;
  std::optional<std::string> action;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& argument = args[i];
    if (argument.starts_with("--")) {
      std::string name = argument.substr(2);
      std::optional<std::string> value;
      if (auto equals = name.find('='); equals != std::string::npos) {
        // The value is copied out before resize cuts the name, which would otherwise lose it.
        value = name.substr(equals + 1);
        name.resize(equals);
      }
      // The name is checked before a value is fetched, so a trailing "--bogus" is reported as
      // unrecognized, not as lacking an argument.
      if (!listed(options, name)) throw UsageError("unrecognized arguments: " + argument);
      if (!value) {
        if (i + 1 == args.size())
          throw UsageError("argument --" + name + ": expected one argument");
        // Advancing i here consumes the value, so the loop does not read it again as an action or
        // option.
        value = args[++i];
      }
      parsed.values[name] = *value;
    } else if (action) {
      throw UsageError("unrecognized arguments: " + argument);
    } else {
      action = argument;
    }
  }
  if (!action) throw UsageError("the following arguments are required: action");
  parsed.action = ActionTable::find(*action);
  if (!parsed.action) throw UsageError("argument action: invalid choice: '" + *action + "'");
  const auto& values = parsed.values;
  if (auto type = values.find("type"); type != values.end() && !BackupSources::isType(type->second))
    throw UsageError("argument --type: invalid choice: '" + type->second + "'");
  if (auto enabled = values.find("enabled");
      enabled != values.end() && enabled->second != "true" && enabled->second != "false")
    throw UsageError("argument --enabled: invalid choice: '" + enabled->second + "'");
  if (auto keep = values.find("keep"); keep != values.end() && !parseInteger(keep->second))
    throw UsageError("argument --keep: invalid int value: '" + keep->second + "'");
  // Values that are stored or shown must be texts; the paths of files the
  // engine only opens may be any bytes.
  for (const auto& [name, value] : values) {
    if (!listed(pathOptions, name) && !Text::isValidUtf8(value))
      throw UsageError("argument --" + name + ": the value is not valid UTF-8 text");
  }
  return parsed;
}

std::string usageText(const std::string& message) {
  return "usage: halvorn-engine ACTION [--option value \u2026]\nhalvorn-engine: error: " + message +
         "\n";
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // Refusing empty digits also proves that text is not empty, which text.front() below relies on.
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // from_chars takes a "-" but not a "+".
  std::string_view number = text.front() == '+' ? digits : text;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // With only digits behind the sign, what still fails here is the range: "9223372036854775808" is
  // one past the largest value.
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

std::vector<std::string> repoList(std::string_view value) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // The "<=" gives the piece after the last comma its turn: for "a," start reaches 2, the size, an
  // empty piece is dropped, and start 3 ends the loop.
  while (start <= value.size()) {
    std::size_t comma = value.find(',', start);
    if (comma == std::string_view::npos) comma = value.size();
    std::string name = Text::trimBlanksAndTabs(value.substr(start, comma - start));
    if (!name.empty()) names.push_back(std::move(name));
    start = comma + 1;
  }
  return names;
}

}  // namespace CommandLine
