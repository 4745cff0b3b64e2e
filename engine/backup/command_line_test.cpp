/*
 * Checks the command-line functions through tables of inputs and expected results. Accepted lines
 * are compared by action name and value map; refused ones go through usageOf, which turns the
 * outcome into a string so that both outcomes fit one table. The exact message matters, since it
 * shows which check spoke first.
 */
#include "backup/command_line.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;
using Values = std::map<std::string, std::string>;

// Gives the message of the UsageError, or "(accepted)" when parse returns. Another exception type
// is not caught and fails the calling test.
std::string usageOf(const Args& args) {
  try {
    CommandLine::parse(args);
  } catch (const CommandLine::UsageError& error) {
    return error.message;
  }
  return "(accepted)";
}

// Compares the whole value map, so an option that was stored by mistake fails a row as surely as a
// missing one. The "--name A add-source --path=/x" row shows that the action may stand between
// options.
TEST(CommandLineParse, ReadsOptionsInBothForms) {
  struct Case {
    Args args;
    std::string action;
    Values values;
  } cases[] = {
      {{"sources"}, "sources", {}},
      {{"--name", "A", "add-source", "--path=/x"}, "add-source", {{"name", "A"}, {"path", "/x"}}},
      // the name ends at the first "="; the rest is the value
      {{"trust", "--name=a=b=c"}, "trust", {{"name", "a=b=c"}}},
      {{"trust", "--name="}, "trust", {{"name", ""}}},
      // the next argument is the value whatever it looks like
      {{"trust", "--name", "--uuid"}, "trust", {{"name", "--uuid"}}},
      {{"trust", "--name", "-x"}, "trust", {{"name", "-x"}}},
      // a later occurrence replaces an earlier one
      {{"trust", "--role", "primary", "--role=secondary"}, "trust", {{"role", "secondary"}}},
      {{"add-source", "--type", "git", "--enabled", "false", "--keep", "+7"},
       "add-source",
       {{"type", "git"}, {"enabled", "false"}, {"keep", "+7"}}},
  };
  for (const auto& c : cases) {
    const CommandLine::Parsed parsed = CommandLine::parse(c.args);
    // The pointer can be followed without a check because parse throws for an unknown action.
    // args.front() needs a non-empty row, which holds for this table.
    EXPECT_EQ(parsed.action->name, c.action) << c.args.front();
    EXPECT_EQ(parsed.values, c.values) << c.args.front();
  }
}

// Rows with two faults fix the order of the checks: with "--type Folder --enabled yes" both values
// are bad, and the message must name the type.
TEST(CommandLineParse, ReportsTheFirstUsageErrorInOrder) {
  struct Case {
    Args args;
    std::string message;
  } cases[] = {
      {{}, "the following arguments are required: action"},
      {{"--state", "/s"}, "the following arguments are required: action"},
      {{"sources", "extra"}, "unrecognized arguments: extra"},
      {{"sources", "-x"}, "unrecognized arguments: -x"},
      // argument errors come before the missing action, in command-line order
      {{"--bogus=1"}, "unrecognized arguments: --bogus=1"},
      {{"--", "sources"}, "unrecognized arguments: --"},
      {{"sources", "--Name", "x"}, "unrecognized arguments: --Name"},
      {{"a", "b", "--bogus"}, "unrecognized arguments: b"},
      {{"--name"}, "argument --name: expected one argument"},
      {{"sources", "--keep"}, "argument --keep: expected one argument"},
      {{"Sources"}, "argument action: invalid choice: 'Sources'"},
      {{""}, "argument action: invalid choice: ''"},
      // the action is checked before the option values
      {{"nope", "--type", "zip"}, "argument action: invalid choice: 'nope'"},
      {{"sources", "--type", "Folder", "--enabled", "yes"},
       "argument --type: invalid choice: 'Folder'"},
      {{"sources", "--enabled", "True", "--keep", "x"},
       "argument --enabled: invalid choice: 'True'"},
      // every action checks "--keep", also one that does not use it
      {{"sources", "--keep", "1.5"}, "argument --keep: invalid int value: '1.5'"},
      {{"sources", "--keep", " 3"}, "argument --keep: invalid int value: ' 3'"},
      {{"sources", "--keep="}, "argument --keep: invalid int value: ''"},
      {{"sources", "--keep", "9223372036854775808"},
       "argument --keep: invalid int value: '9223372036854775808'"},
      {{"copy-worker", "--keep", "-1"}, "(accepted)"},
      // a value that is stored or shown must be UTF-8 text; a file to open need not
      {{"add-source", "--name", "x", "--path", "/home/me/src/x\xFF"},
       "argument --path: the value is not valid UTF-8 text"},
      {{"trust", "--uuid", "A", "--name=Backup \xC3"},
       "argument --name: the value is not valid UTF-8 text"},
      {{"sources", "--name", "\xFF", "--keep", "x"}, "argument --keep: invalid int value: 'x'"},
      {{"run", "--state", "/tmp/s\xFF", "--config", "/c\xFE"}, "(accepted)"},
  };
  // The arguments are not printed through args.front() here, because the first row has none.
  for (const auto& c : cases) EXPECT_EQ(usageOf(c.args), c.message);
}

// Spelling out the bytes E2 80 A6, the UTF-8 form of U+2026, pins the encoding of the text as well
// as its wording.
TEST(CommandLineParse, UsageTextUsesTheEllipsisCharacter) {
  EXPECT_EQ(CommandLine::usageText("boom"),
            "usage: halvorn-engine ACTION [--option value \xE2\x80\xA6]\n"
            "halvorn-engine: error: boom\n");
}

// The rows sit on both edges of the range: INT64_MIN is accepted and the number one below it is
// not. "007" gives 7, so a leading zero does not mean octal, and "0x10" fails at the "x".
TEST(CommandLineParse, IntegersAreSignedDecimalWithin64Bits) {
  const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
      {"0", 0},
      {"+12", 12},
      {"-12", -12},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-9223372036854775809", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"1_000", std::nullopt},
      {"12 ", std::nullopt},
      {"0x10", std::nullopt},
      {"\xD9\xA3", std::nullopt},  // an Arabic-Indic digit
  };
  // Both sides are optionals, so a refused text is told apart from a parsed 0.
  for (const auto& [text, value] : cases) EXPECT_EQ(CommandLine::parseInteger(text), value) << text;
}

TEST(CommandLineParse, RepoListSplitsAndTrimsOnlyBlanksAndTabs) {
  using List = std::vector<std::string>;
  // The parentheses around the list keep the preprocessor from splitting the macro's arguments at
  // the comma inside the braces.
  EXPECT_EQ(CommandLine::repoList("a.git,b.git"), (List{"a.git", "b.git"}));
  // This splits into " a.git ", "\tb.git\t" and two empty pieces; trimming leaves two names and
  // the empty ones go.
  EXPECT_EQ(CommandLine::repoList(" a.git ,\tb.git\t,,"), (List{"a.git", "b.git"}));
  EXPECT_EQ(CommandLine::repoList(", ,\t,"), List{});
  EXPECT_EQ(CommandLine::repoList(""), List{});
  // line breaks are not trimmed
  EXPECT_EQ(CommandLine::repoList("a.git\n, b.git"), (List{"a.git\n", "b.git"}));
}

}  // namespace
