#include "foundation/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "foundation/errors.h"
#include "foundation/text.h"

namespace {

TEST(JSONRead, NumberCases) {
  struct Case {
    const char* text;
    JSON::Kind kind;
    double value;
  };
  const Case cases[] = {
      {"3", JSON::Kind::Int, 3},
      {"3.0", JSON::Kind::Int, 3},
      {"3e0", JSON::Kind::Int, 3},
      {"30e-1", JSON::Kind::Int, 3},
      {"-0.0", JSON::Kind::Int, 0},
      {"2.5", JSON::Kind::Double, 2.5},
      {"1e300", JSON::Kind::Double, 1e300},
      {"9223372036854775808", JSON::Kind::Double, 9223372036854775808.0},
      {"-9223372036854775808", JSON::Kind::Int, -9223372036854775808.0},
      {"1e-400", JSON::Kind::Double, 0},
  };
  for (const auto& c : cases) {
    JSON v = JSON::parse(c.text);
    EXPECT_EQ(v.kind(), c.kind) << c.text;
    EXPECT_EQ(*v.number(), c.value) << c.text;
  }
  EXPECT_EQ(*JSON::parse("9223372036854775807").intValue(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(*JSON::parse("9007199254740993.0").intValue(), 9007199254740993LL);
  EXPECT_TRUE(JSON::parse("true").isBool());
  EXPECT_FALSE(JSON::parse("1").isBool());
}

TEST(JSONRead, RefusesBadInput) {
  const std::string deep(100000, '[');
  const char* bad[] = {"1e999",      "-1e999", "NaN",         "Infinity",  "[1,]",
                       "{\"a\":1,}", "01",     "\"\\ud800\"", "\"a\x01\"", "\"\xff\"",
                       "[1] 2",      "",       "{\"a\" 1}"};
  for (const char* text : bad) EXPECT_THROW(JSON::parse(text), FormatError) << text;
  EXPECT_THROW(JSON::parse(deep), FormatError);
  EXPECT_NO_THROW(JSON::parse(std::string(200, '[') + std::string(200, ']')));
}

TEST(JSONRead, TextsAndTopLevelScalars) {
  EXPECT_EQ(*JSON::parse("\"a\\/b\\u00e9\\ud83d\\ude00\"").string(), "a/b\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_TRUE(JSON::parse(" null ").isNull());
  EXPECT_EQ(*JSON::parse("\"x\"").string(), "x");
}

TEST(JSONEquality, CasesAndCanonicalTexts) {
  EXPECT_FALSE(JSON(1) == JSON(1.0));
  EXPECT_TRUE(JSON(0.0) == JSON(-0.0));
  EXPECT_FALSE(JSON(NAN) == JSON(NAN));
  const std::string precomposed = "\xC3\xA9";  // é
  const std::string decomposed = "e\xCC\x81";  // e + combining acute
  EXPECT_TRUE(JSON(precomposed) == JSON(decomposed));
  JSON a = JSON::object({{precomposed, 1}});
  JSON b = JSON::object({{decomposed, 1}});
  EXPECT_TRUE(a == b);
  ASSERT_NE(a.get(decomposed), nullptr);
  a.set(decomposed, 2);
  EXPECT_EQ(a.object()->size(), 1u);
  EXPECT_EQ(*a.get(precomposed)->intValue(), 2);
  EXPECT_TRUE(a.erase(decomposed));
  EXPECT_TRUE(a.object()->empty());
  // A duplicate key (up to canonical equivalence) keeps the last value.
  JSON dup = JSON::parse("{\"" + precomposed + "\":1,\"" + decomposed + "\":2}");
  EXPECT_EQ(dup.object()->size(), 1u);
  EXPECT_EQ(*dup.get(precomposed)->intValue(), 2);
  EXPECT_FALSE(JSON::parse("[1,2]") == JSON::parse("[2,1]"));
}

TEST(JSONTruthiness, Table) {
  EXPECT_FALSE(JSON(false).isTruthy());
  EXPECT_FALSE(JSON(0).isTruthy());
  EXPECT_FALSE(JSON(0.0).isTruthy());
  EXPECT_FALSE(JSON(-0.0).isTruthy());
  EXPECT_FALSE(JSON("").isTruthy());
  EXPECT_FALSE(JSON::array().isTruthy());
  EXPECT_FALSE(JSON(JSON::Object()).isTruthy());
  EXPECT_FALSE(JSON().isTruthy());
  EXPECT_TRUE(JSON(NAN).isTruthy());
  EXPECT_TRUE(JSON("0").isTruthy());
  EXPECT_TRUE(JSON(-1).isTruthy());
}

TEST(JSONWrite, ExactLineAndPrettyBytes) {
  JSON v = JSON::object({{"b", JSON::array({1, 2.5, true, nullptr})},
                         {"a", "p/q \xC3\xA9 \"x\" \\ \n\x01"},
                         {"c", JSON::object({{"z", 2.0}, {"y", JSON::array()}})}});
  EXPECT_EQ(v.line(),
            "{\"a\":\"p/q \xC3\xA9 \\\"x\\\" \\\\ \\n\\u0001\",\"b\":[1,2.5,true,null],"
            "\"c\":{\"y\":[],\"z\":2}}");
  EXPECT_EQ(v.pretty(),
            "{\n"
            "  \"a\" : \"p/q \xC3\xA9 \\\"x\\\" \\\\ \\n\\u0001\",\n"
            "  \"b\" : [\n    1,\n    2.5,\n    true,\n    null\n  ],\n"
            "  \"c\" : {\n    \"y\" : [],\n    \"z\" : 2\n  }\n"
            "}\n");
  // Keys in code-point order: capitals before small letters.
  EXPECT_EQ(JSON::object({{"a", 1}, {"B", 2}}).line(), "{\"B\":2,\"a\":1}");
  // A whole double reads back as an int, different from the double it came from.
  JSON back = JSON::parse(JSON(2.0).line());
  EXPECT_TRUE(back.isInt());
  EXPECT_FALSE(back == JSON(2.0));
  EXPECT_EQ(JSON::parse(JSON(0.1).line()), JSON(0.1));
}

TEST(JSONWrite, InvalidUtf8IsReplacedSoTheOutputReadsBack) {
  // A path from the disk: a stray byte, a cut sequence, a surrogate; in a key too.
  const JSON v = JSON::object(
      {{"restoredFiles", JSON::array({"/state\xFF/a", "x\xE2\x82"})}, {"k\xED\xA0\x80", "ok"}});
  const std::string replaced = "\xEF\xBF\xBD";
  EXPECT_EQ(v.line(), "{\"k" + replaced + replaced + replaced +
                          "\":\"ok\",\"restoredFiles\":[\"/state" + replaced + "/a\",\"x" +
                          replaced + "\"]}");
  EXPECT_NO_THROW(JSON::parse(v.pretty()));
  EXPECT_EQ(Text::decode(std::string("a\0b\xFF", 4)), std::string("a\0b\xEF\xBF\xBD", 6));
}

TEST(JSONWrite, NonFiniteNumbers) {
  JSON v = JSON::object({{"x", NAN}});
  EXPECT_EQ(v.line(), "null");
  EXPECT_THROW(v.pretty(), FormatError);
  EXPECT_EQ(JSON(INFINITY).line(), "null");
}

}  // namespace
