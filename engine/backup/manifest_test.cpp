/*
 * Checks that holding inventories apart never shows in the written text. The first test builds a
 * real tree, takes its inventory and compares the output with a fixed manifest, then parses that
 * manifest and writes it again. The second feeds hand-written documents through parse() and part()
 * and compares them with what a plain JSON::parse() of the same text prints. It also covers
 * inventoryOf(), parseWithoutInventories(), repeated keys and the errors for malformed input.
 */
#include "backup/manifest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "foundation/errors.h"
#include "foundation/inventory.h"
#include "test_support.h"

namespace {

// Files::inventory takes a check; this one does nothing.
const Files::Check none = [] {};

// A tree with what an inventory records: files of none, one and several
// hashing blocks, attributes, links (one with a target to escape), the
// special mode bits, and names that are not ASCII or need escaping.
void makeTree(const std::string& root) {
  // 0700 is the 448 expected of "a/d"; "a" itself gets its final mode further down.
  makeDirs(root + "/a/d", 0700);
  writeFile(root + "/a/b.txt", "hello", 0640);
  ASSERT_EQ(setxattr((root + "/a/b.txt").c_str(), "user.tag", "blue", 4, 0), 0);
  // The size of 0 makes an attribute without a value, so its expected digest is the one of the
  // empty file "a/d/e".
  ASSERT_EQ(setxattr((root + "/a/b.txt").c_str(), "user.an", "", 0, 0), 0);
  writeFile(root + "/a/d/e", "", 0600);
  ASSERT_EQ(symlink("a", (root + "/c").c_str()), 0);
  // The target names nothing in the tree. The expected entry holds the link's text, with its
  // quotes escaped.
  ASSERT_EQ(symlink("caf\xc3\xa9 \"x\"", (root + "/link2").c_str()), 0);
  writeFile(root + "/caf\xc3\xa9", "x", 0644);
  writeFile(root + "/q\"uo\\te", "\n", 0644);
  // The set-user-ID bit is put on after the content is written, because a write can clear it.
  // 04755 is 2048 + 493 = 2541 in the expected text.
  chmod((root + "/q\"uo\\te").c_str(), 04755);
  // 2 * 1048576 + 3 is 2097155 bytes, so the file ends three bytes past a 1 MiB boundary.
  writeFile(root + "/z big", std::string(2 * 1048576 + 3, 'q'), 0644);
  // With the sticky bit, 01755 is 512 + 493 = 1005 in the expected text.
  chmod((root + "/a").c_str(), 01755);
  chmod(root.c_str(), 0750);
}

// The manifest of that tree as the engine wrote it before inventories were
// held apart, byte for byte.
const char* const writtenBefore = R"({
  "components" : {
    "Docs" : {
      "inventory" : {
        "." : {
          "mode" : 488,
          "type" : "directory",
          "xattrs" : {}
        },
        "a" : {
          "mode" : 1005,
          "type" : "directory",
          "xattrs" : {}
        },
        "a/b.txt" : {
          "mode" : 416,
          "sha256" : "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824",
          "size" : 5,
          "type" : "file",
          "xattrs" : {
            "user.an" : "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
            "user.tag" : "16477688c0e00699c6cfa4497a3612d7e83c532062b64b250fed8908128ed548"
          }
        },
        "a/d" : {
          "mode" : 448,
          "type" : "directory",
          "xattrs" : {}
        },
        "a/d/e" : {
          "mode" : 384,
          "sha256" : "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
          "size" : 0,
          "type" : "file",
          "xattrs" : {}
        },
        "c" : {
          "mode" : 511,
          "target" : "a",
          "type" : "link",
          "xattrs" : {}
        },
        "café" : {
          "mode" : 420,
          "sha256" : "2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881",
          "size" : 1,
          "type" : "file",
          "xattrs" : {}
        },
        "link2" : {
          "mode" : 511,
          "target" : "café \"x\"",
          "type" : "link",
          "xattrs" : {}
        },
        "q\"uo\\te" : {
          "mode" : 2541,
          "sha256" : "01ba4719c80b6fe911b091a7c05124b64eeece964e09c058ef8f9805daca546b",
          "size" : 1,
          "type" : "file",
          "xattrs" : {}
        },
        "z big" : {
          "mode" : 420,
          "sha256" : "1a4c9f1da96b8b08c37d8dc4d6b0e6be356e125774e495946c5f90fbc4b96258",
          "size" : 2097155,
          "type" : "file",
          "xattrs" : {}
        }
      },
      "kind" : "directory",
      "path" : "Points/20261216T120000Z-0123456789/00 Docs/Docs"
    },
    "Vault" : {
      "kind" : "file",
      "path" : "Points/20261216T120000Z-0123456789/01 Vault/Vault.img",
      "sha256" : "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
    }
  },
  "created" : 1797422400.25,
  "metadataNotices" : [
    "note"
  ],
  "runID" : "20261216T120000Z-0123456789",
  "version" : 2
}
)";

TEST(Manifest, AHeldInventoryIsWrittenAsItsDocumentWas) {
  TempDir dir;
  makeTree(dir / "Docs");
  const std::string id = "20261216T120000Z-0123456789";
  // One thread and four must give the same text, so the order in which files are finished may not
  // reach the output.
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    Manifest::Inventories inventories;
    inventories.set("Docs", std::make_shared<const Files::Inventory>(
                                Files::inventory(dir / "Docs", none, {.threads = threads})));
    // The members of Docs are listed in another order than the expected text has them. Its
    // "inventory" is the empty object that part() fills, and Vault has none, so nothing may be
    // added there.
    JSON components =
        JSON::object({{"Docs", JSON::object({{"kind", "directory"},
                                             {"inventory", JSON(JSON::Object())},
                                             {"path", "Points/" + id + "/00 Docs/Docs"}})},
                      {"Vault", JSON::object({{"kind", "file"},
                                              {"path", "Points/" + id + "/01 Vault/Vault.img"},
                                              {"sha256", std::string(64, 'a')}})}});
    JSON document = JSON::object({{"version", 2},
                                  {"runID", id},
                                  {"created", 1797422400.25},
                                  {"metadataNotices", JSON::array({"note"})}});
    // part() collects addresses inside document, so the components have to be in place before it
    // is called.
    document.set("components", components);
    EXPECT_EQ(document.pretty(Manifest::part(document, inventories)), writtenBefore);
    // Taken away piece by piece as it is made, between every two values and
    // entries: the same text.
    std::string spilled;
    // The callback takes the text made so far and clears it, so pretty() returns just what was
    // left at the end. Without the clear, the pieces already taken would turn up twice in the sum.
    const std::string rest =
        document.pretty(Manifest::part(document, inventories), [&](std::string& text) {
          spilled += text;
          text.clear();
        });
    EXPECT_EQ(spilled + rest, writtenBefore);
  }

  // Read back, held apart again, and written: the same bytes.
  const Manifest::Document read = Manifest::parse(writtenBefore, "manifest.json");
  EXPECT_EQ(*read.json.get("components")->get("Docs")->get("inventory"), JSON(JSON::Object()));
  ASSERT_TRUE(read.inventories.find("Docs"));
  // The root entry "." and the nine items beneath it.
  EXPECT_EQ(read.inventories.find("Docs")->size(), 10u);
  // The pointer find() returns is a temporary; read keeps the inventory alive during the loop.
  for (const Files::Inventory::Entry& entry : read.inventories.find("Docs")->entries())
    EXPECT_NE(entry.type, Files::Inventory::Type::document);  // every entry held compactly
  // A component without an inventory gives null, not an empty inventory.
  EXPECT_FALSE(read.inventories.find("Vault"));
  EXPECT_EQ(read.json.pretty(Manifest::part(read.json, read.inventories)), writtenBefore);
}

// Documents a tree never gives (a manifest on a drive can hold anything):
// each is read, held apart and written as the document itself would be.
TEST(Manifest, DocumentsOfEveryShapeComeBackByteForByte) {
  // The members of a well-formed file entry, without the braces, so that cases can add a member or
  // close the entry themselves.
  const std::string file = R"("mode": 420, "type": "file", "size": 1, "sha256": ")" +
                           std::string(64, 'b') + R"(", "xattrs": {})";
  // Valid JSON whose entries mostly stray from what a tree gives. Modes are negative, fractional
  // or, at 70000, above what 16 bits hold; digests have 63 or 65 digits, a "g", or capitals that
  // must come back as capitals. The twins are "é" written as one code point or two, and "K" beside
  // the Kelvin sign, which is canonically equivalent to it.
  const std::vector<std::pair<std::string, std::string>> inventories = {
      {"empty", R"({})"},
      {"a member more", R"({"x": {)" + file + R"(, "extra": 1}})"},
      {"a member less", R"({"x": {"mode": 420, "type": "file", "size": 1, "xattrs": {}}})"},
      {"no object", R"({"x": 5, "y": [1, {"z": null}]})"},
      {"odd modes", R"({"x": {"mode": -1, "type": "directory", "xattrs": {}},
                        "y": {"mode": 70000, "type": "directory", "xattrs": {}},
                        "z": {"mode": 1.5, "type": "directory", "xattrs": {}}})"},
      {"odd digest", R"({"x": {"mode": 420, "type": "file", "size": 1, "sha256": ")" +
                         std::string(64, 'B') + R"(", "xattrs": {}}})"},
      {"digests of other lengths and digits",
       R"({"x": {"mode": 420, "type": "file", "size": 1, "sha256": ")" + std::string(63, 'b') +
           R"(", "xattrs": {}}, "y": {"mode": 420, "type": "file", "size": 1, "sha256": ")" +
           std::string(63, 'b') + R"(g", "xattrs": {}}, "z": {"mode": 420, "type": "file",
           "size": 1, "sha256": ")" +
           std::string(65, 'b') + R"(", "xattrs": {}}})"},
      {"odd type", R"({"x": {"mode": 420, "type": "fifo", "xattrs": {}}})"},
      {"xattrs no object", R"({"x": {"mode": 420, "type": "directory", "xattrs": []}})"},
      {"attributes", R"({"x": {"mode": 511, "type": "link", "target": "\u0001\"", "xattrs":
                         {"user.b": "2", "com.apple.quarantine": "1"}}})"},
      {"a key twice", R"({"x": {)" + file + R"(}, "x": {"mode": 1, "type": "directory",
                         "xattrs": {}}, "w": 2})"},
      {"canonical twins",
       R"({"caf\u00e9": 1, "K": 2, "cafe\u0301": {)" + file + R"(}, "\u212a": 3})"},
  };
  for (const auto& [name, inventory] : inventories) {
    SCOPED_TRACE(name);
    // Both components carry the same inventory although Vault is of kind "file": it is held apart
    // by its place in the document, whatever the kind says.
    const std::string text = R"({"components": {"Docs": {"kind": "directory", "inventory": )" +
                             inventory + R"(}, "Vault": {"kind": "file", "inventory": )" +
                             inventory + R"(}}, "version": 2})";
    // Parsed without any diversion, this is the reference for the comparisons below, so equal keys
    // are settled by the parser and not by a hand-written expectation.
    const JSON whole = JSON::parse(text);
    const Manifest::Document read = Manifest::parse(text, "CURRENT.json");
    EXPECT_EQ(read.json.pretty(Manifest::part(read.json, read.inventories)), whole.pretty());
    const JSON& item = *whole.get("components")->get("Docs");
    // The decoded item has only the empty object left by parse(), so the content compared here
    // must come from the held inventories.
    EXPECT_EQ(Manifest::inventoryOf(ManifestItem::decode(*read.json.get("components")->get("Docs")),
                                    "Docs", read.inventories)
                  ->json(),
              *item.get("inventory"));
    // The expected text comes from a copy of the whole document with both members erased: the
    // inventories must be gone, not left as empty objects.
    EXPECT_EQ(Manifest::parseWithoutInventories(text).pretty(), [&] {
      JSON rest = whole;
      rest["components"]["Docs"].erase("inventory");
      rest["components"]["Vault"].erase("inventory");
      return rest.pretty();
    }());
  }

  // The last of equal keys wins, for components and for their inventories;
  // an inventory that is no object stays in the document.
  for (const std::string text : {
           R"({"components": {"Docs": {"inventory": {"x": 1}}, "Docs": {"kind": "file"}}})",
           R"({"components": {"Docs": {"inventory": {"x": 1}, "inventory": {"y": 2}}}})",
           R"({"components": {"Docs": {"inventory": {"x": 1}, "inventory": 7}}})",
           R"({"components": {"Docs": {"inventory": {"x": 1}}}, "components": {}})",
           R"({"components": [{"inventory": {"x": 1}}], "other": {"Docs": {"inventory": {}}}})",
       }) {
    SCOPED_TRACE(text);
    // In the first text the second Docs drops what was gathered, and in the second only {"y": 2}
    // remains. In the third the 7 is found in the item, and in the fourth Docs has no item left,
    // so parse() reads both whole. In the last, "components" is an array, and the inventory under
    // "other" is not at a place that is held apart.
    const Manifest::Document read = Manifest::parse(text, "CURRENT.json");
    EXPECT_EQ(read.json.pretty(Manifest::part(read.json, read.inventories)),
              JSON::parse(text).pretty());
  }

  // The refusals of the whole document's parse, naming the file.
  for (const std::string text : {R"({"components": {"Docs": {"inventory": {"x": 1e999}}}})",
                                 R"({"components": {"Docs": {"inventory": {"x": 1})"}) {
    // 1e999 is beyond the range of a double, and the other text breaks off inside the inventory,
    // so both fail while members are being gathered.
    try {
      Manifest::parse(text, "/drive/CURRENT.json");
      // Reached only when parse() accepts the text, which would otherwise pass unnoticed.
      ADD_FAILURE() << text;
    } catch (const FormatError& e) {
      // The path is looked for with its quotes, so the message must name the file exactly as it
      // was passed in.
      EXPECT_NE(e.message.find("\"/drive/CURRENT.json\""), std::string::npos) << e.message;
    }
  }
}

}  // namespace
