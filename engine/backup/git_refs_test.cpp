/*
 * Checks the record on literal strings, without running Git: how the listing splits into lines,
 * how bad bytes and white space are treated, and which differences make two records unequal.
 */
#include "backup/git_refs.h"

#include <gtest/gtest.h>

namespace {

JSON lines(std::initializer_list<JSON> items) {
  return JSON::array(items);
}

TEST(GitRefs, RecordKeepsEveryListingLineButTheFinalLineFeedsEmptyOne) {
  struct Case {
    std::string listing;
    JSON refs;
  };
  const std::vector<Case> cases = {
      {"refs/heads/main 1111\nrefs/tags/v1 2222\n",
       lines({"refs/heads/main 1111", "refs/tags/v1 2222"})},
      {"refs/heads/main 1111", lines({"refs/heads/main 1111"})},
      {"a 1\n\nb 2\n", lines({"a 1", "", "b 2"})},
      {"a 1\n\n", lines({"a 1", ""})},
      {"\n", lines({""})},
      {"", lines({})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(*GitRefs::record(c.listing, "").get("refs"), c.refs) << c.listing;
  }
}

TEST(GitRefs, HeadIsTrimmedAndInvalidBytesAreReplaced) {
  // A lone E9 byte is not valid UTF-8 and decodes to U+FFFD, whose UTF-8 bytes are EF BF BD.
  const JSON record = GitRefs::record("refs/heads/caf\xE9 1\n", " \t1111abcd\n\n");
  EXPECT_EQ(record, JSON::object(
                        {{"refs", lines({"refs/heads/caf\xEF\xBF\xBD 1"})}, {"head", "1111abcd"}}));
}

TEST(GitRefs, RecordsDifferInOrderAndHead) {
  const JSON a = GitRefs::record("a 1\nb 2\n", "1\n");
  // A missing final line feed makes no difference, but swapped lines do.
  EXPECT_EQ(a, GitRefs::record("a 1\nb 2", "1"));
  EXPECT_FALSE(a == GitRefs::record("b 2\na 1\n", "1\n"));
  EXPECT_FALSE(a == GitRefs::record("a 1\nb 2\n", "2\n"));
}

}  // namespace
