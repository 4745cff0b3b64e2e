// The engine's command-line syntax: `halvorn-engine ACTION [--option value …]`.
// Parsing only; which names are actions is the action table's, and choosing
// folders and running the action is the entry point's.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/action_table.h"

namespace CommandLine {

// The seventeen option names, without their leading "--".
inline constexpr std::array<std::string_view, 17> options{
    "config", "state", "run-id",  "source",      "destination", "progress",
    "uuid",   "name",  "role",    "source-uuid", "dest-uuid",   "type",
    "path",   "repos", "enabled", "keep",        "token"};

// The options whose values only name files to open; every other value must
// be valid UTF-8.
inline constexpr std::array<std::string_view, 5> pathOptions{"config", "state", "source",
                                                             "destination", "progress"};

// A usage error: the message after "halvorn-engine: error: ".
struct UsageError : std::exception {
  std::string message;
  explicit UsageError(std::string m) : message(std::move(m)) {}
  const char* what() const noexcept override { return message.c_str(); }
};

struct Parsed {
  const ActionTable::Action* action = nullptr;  // an action of the table, never null
  std::map<std::string, std::string> values;    // option name without "--" to its last value
};

// Parses the arguments after the program name. Throws UsageError with the
// first error met: argument errors in command-line order, then a missing
// action, an unknown action, a bad "--type", "--enabled" or "--keep", then a
// value outside pathOptions that is not valid UTF-8.
Parsed parse(const std::vector<std::string>& args);

// The whole usage text for standard error, ending in a newline.
std::string usageText(const std::string& message);

// An optional "+" or "-" followed by ASCII digits, within 64 signed bits.
std::optional<std::int64_t> parseInteger(std::string_view text);

// The mirror names of "--repos": split at ",", each piece trimmed of blanks
// and tabs, empty pieces dropped.
std::vector<std::string> repoList(std::string_view value);

}  // namespace CommandLine
