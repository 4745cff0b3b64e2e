/*
 * Checks the text rules on inputs written as byte escapes, which keep composed and decomposed
 * forms apart in the source. The cases cover equality and order, escaping of ill-formed bytes, the
 * three trim sets, and counting, case and graphemes.
 */
#include "foundation/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, CanonicalEqualityAndCodePointOrder) {
  EXPECT_TRUE(Text::equal("\xC3\xA9", "e\xCC\x81"));
  EXPECT_FALSE(Text::equal("e", "E"));
  EXPECT_TRUE(Text::lexicographicallyPrecedes("abc", "abd"));
  EXPECT_TRUE(Text::lexicographicallyPrecedes("ab", "abc"));
  EXPECT_FALSE(Text::lexicographicallyPrecedes("abc", "abc"));
  EXPECT_FALSE(Text::lexicographicallyPrecedes("abd", "abc"));
  // Decomposed é sorts before f; precomposed é after z.
  EXPECT_TRUE(Text::lexicographicallyPrecedes("e\xCC\x81", "f"));
  EXPECT_TRUE(Text::lexicographicallyPrecedes("z", "\xC3\xA9"));
  // The last two are U+1F600 and U+FF21. Their first bytes, F0 and EF, put U+FF21 first; UTF-16
  // unit order would reverse them, since the surrogate D83D is below FF21.
  std::vector<std::string> names = {"archive", "Zeta", "Backup", "\xF0\x9F\x98\x80",
                                    "\xEF\xBC\xA1"};
  Text::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Backup", "Zeta", "archive", "\xEF\xBC\xA1",
                                             "\xF0\x9F\x98\x80"}));
}

TEST(Text, PrintableEscapesOnlyTheBytesThatAreNoText) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"plain/caf\xC3\xA9 \xF0\x9F\x98\x80", "plain/caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"bad\xFF", "bad\\xFF"},
      {"cut \xC3", "cut \\xC3"},     // a sequence cut short
      {"\xE2\x82z", "\\xE2\\x82z"},  // each byte of it on its own
      {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Text::printable(c.bytes), c.shown) << c.shown;
}

TEST(Text, TrimSets) {
  const std::string nbsp = "\xC2\xA0", lineSep = "\xE2\x80\xA8", nel = "\xC2\x85";
  EXPECT_EQ(Text::trimWhitespaceAndNewlines(" \t\n" + nbsp + lineSep + nel + "a b" + "\r "), "a b");
  // The trailing newline is outside this set, so it also shields the space before it.
  EXPECT_EQ(Text::trimHorizontalWhitespace("\t" + nbsp + " a \n"), "a \n");
  EXPECT_EQ(Text::trimBlanksAndTabs(" \t" + nbsp + "a\n \t"), nbsp + "a\n");
}

TEST(Text, ScalarsCaseAndGraphemes) {
  // The literal is split because a hex escape takes every hex digit after it: joined, the a would
  // become part of the escape for 81.
  EXPECT_EQ(Text::scalarCount("e\xCC\x81"
                              "a"),
            3u);
  EXPECT_EQ(Text::upper("stra\xC3\x9F"
                        "e"),
            "STRASSE");
  EXPECT_EQ(Text::lower("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(Text::upper("0d1a-uuid"), "0D1A-UUID");
  auto g = Text::graphemes("e\xCC\x81x");
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0], "e\xCC\x81");
  EXPECT_TRUE(Text::startsWithLetterOrNumber(g[0]));
  EXPECT_TRUE(Text::startsWithLetterOrNumber("\xD9\xA3"));  // Arabic-Indic digit three
  EXPECT_FALSE(Text::startsWithLetterOrNumber("!"));
  // C3 opens a two-byte sequence, and the text ends before its second byte.
  EXPECT_FALSE(Text::isValidUtf8("\xC3"));
}

}  // namespace
