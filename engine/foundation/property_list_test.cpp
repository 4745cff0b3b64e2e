/*
 * Checks the reading of property lists against one sample dictionary and a set of malformed or
 * unsuitable inputs. The XML and the binary test compare with the same expected object, so both
 * forms must give equal values.
 */
#include "foundation/property_list.h"

#include <plist/plist.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// Size needs more than 32 bits and Count is negative, so a narrow or unsigned reading of integers
// would show up in the comparison.
const char* const xmlDictionary = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>Flag</key><true/>
  <key>Count</key><integer>-7</integer>
  <key>Size</key><integer>500107862016</integer>
  <key>Ratio</key><real>0.5</real>
  <key>Name</key><string>Backup A</string>
  <key>When</key><date>2024-01-01T00:00:00Z</date>
  <key>Blob</key><data>AAEC</data>
  <key>images</key><array><dict><key>image-path</key><string>/a b/c.dmg</string></dict></array>
</dict>
</plist>
)";

// When and Blob are expected as null members: a date or data value loses its content but keeps its
// key.
JSON expected() {
  return JSON::object({{"Flag", true},
                       {"Count", -7},
                       {"Size", 500107862016LL},
                       {"Ratio", 0.5},
                       {"Name", "Backup A"},
                       {"When", JSON()},
                       {"Blob", JSON()},
                       {"images", JSON::array({JSON::object({{"image-path", "/a b/c.dmg"}})})}});
}

TEST(PropertyList, ReadsXmlDictionaryIntoJsonValues) {
  auto dictionary = PropertyList::dictionary(xmlDictionary);
  ASSERT_TRUE(dictionary);
  EXPECT_EQ(*dictionary, expected());
}

TEST(PropertyList, ReadsBinaryFormAlike) {
  plist_t root = nullptr;
  // The binary bytes are made from the XML sample, which keeps the two inputs from drifting apart.
  plist_from_xml(xmlDictionary, static_cast<uint32_t>(std::string(xmlDictionary).size()), &root);
  ASSERT_NE(root, nullptr);
  char* binary = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &binary, &length);
  plist_free(root);
  ASSERT_NE(binary, nullptr);
  std::string bytes(binary, length);
  free(binary);
  // A match at position 0 proves that the input really is binary, otherwise the test could pass on
  // XML.
  ASSERT_EQ(bytes.rfind("bplist", 0), 0u);
  auto dictionary = PropertyList::dictionary(bytes);
  ASSERT_TRUE(dictionary);
  EXPECT_EQ(*dictionary, expected());
}

TEST(PropertyList, AnythingButATopLevelDictionaryIsAbsent) {
  // In order: no bytes, plain text, XML cut off, an array and a string at the top, and a binary
  // header with nothing after it.
  for (const char* bytes : {"", "not a property list", "<plist version=\"1.0\"><dict>",
                            "<plist version=\"1.0\"><array><dict/></array></plist>",
                            "<plist version=\"1.0\"><string>x</string></plist>", "bplist00"}) {
    EXPECT_FALSE(PropertyList::dictionary(bytes)) << bytes;
  }
  // An empty dictionary is a present, empty object, not an absent one.
  EXPECT_EQ(*PropertyList::dictionary("<plist version=\"1.0\"><dict/></plist>"),
            JSON(JSON::Object()));
}

}  // namespace
