/*
 * Tests the library folder, marker and summary functions against real files in temporary folders
 * that play the drive. Each test starts with an empty drive, sets up the folders, files or links
 * it needs and calls the Drives functions on the mount path. Results are read back from disk as
 * well as from the return values, so names, permissions and leftovers on the drive are checked
 * too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "drives_test_fixture.h"
#include "foundation/errors.h"
#include "foundation/sha256_hex.h"

namespace {

class DriveLibraryTest : public ::testing::Test {
 protected:
  // Must stay ahead of the paths below, which are built from it during construction.
  TempDir drive;
  std::string mount = drive.path();
  std::string current = drive / "Halvorn Backup";
  std::string old = drive / "Larkspan 2.0";
  const std::string linkRefusal = "The backup folder on this drive is a link; nothing was changed";
};

// Starts with neither name present, when the current one is the answer, then adds the former and
// the current name to show each step of the choice.
TEST_F(DriveLibraryTest, LibraryPathPrefersTheCurrentNameThenTheFormerOne) {
  EXPECT_EQ(Drives::libraryPath(mount), current);
  EXPECT_EQ(Drives::markerPath(mount), current + "/.trust-marker");
  ASSERT_EQ(symlink("/nonexistent", old.c_str()), 0);  // a dangling link counts
  EXPECT_EQ(Drives::libraryPath(mount), old);
  makeDirs(current);
  EXPECT_EQ(Drives::libraryPath(mount), current);
}

TEST_F(DriveLibraryTest, AdoptionMovesTheFormerFolderOnly) {
  writeFile(old, "not a folder");
  EXPECT_FALSE(Drives::adoptLibrary(mount));
  EXPECT_TRUE(exists(old));
  unlink(old.c_str());

  // The nested folder shows that the tree moves as a whole.
  makeDirs(old + "/Points/x");
  EXPECT_EQ(Drives::libraryPath(mount), old);
  EXPECT_TRUE(Drives::adoptLibrary(mount));
  EXPECT_TRUE(exists(current + "/Points/x"));
  EXPECT_FALSE(exists(old));
  EXPECT_FALSE(Drives::adoptLibrary(mount));  // nothing left to adopt
}

TEST_F(DriveLibraryTest, AdoptionRefusesLinksAndTwoFoldersAndChangesNothing) {
  makeDirs(old);
  makeDirs(current);
  EXPECT_EQ(refusal([&] { Drives::adoptLibrary(mount); }),
            "This drive has both a \"Larkspan 2.0\" and a \"Halvorn Backup\" folder; nothing was "
            "changed. Keep the "
            "one with your backups.");
  EXPECT_TRUE(exists(old));

  rmdir(current.c_str());
  // Both names exist again here, yet the message is the one about links, because links are checked
  // first.
  ASSERT_EQ(symlink(old.c_str(), current.c_str()), 0);
  EXPECT_EQ(refusal([&] { Drives::adoptLibrary(mount); }), linkRefusal);
  unlink(current.c_str());

  TempDir elsewhere;
  rmdir(old.c_str());
  ASSERT_EQ(symlink(elsewhere.path().c_str(), old.c_str()), 0);
  EXPECT_EQ(refusal([&] { Drives::adoptLibrary(mount); }), linkRefusal);
  // writeMarker() adopts first, so it fails with the adoption's message and creates no library.
  EXPECT_EQ(refusal([&] { Drives::writeMarker(mount); }), linkRefusal);
  EXPECT_FALSE(exists(current));
}

TEST_F(DriveLibraryTest, WriteMarkerCreatesAPrivateMarkerWhoseDigestItReturns) {
  // umask belongs to the whole process, so the former mask goes back right after the call. With
  // 077 a folder comes out as 0700 at most and a plain file as 0600.
  const mode_t mask = umask(077);
  const std::string digest = Drives::writeMarker(mount);
  umask(mask);
  EXPECT_EQ(fileMode(current), 0700);
  EXPECT_EQ(fileMode(current + "/.trust-marker"), 0600);
  const std::string text = readFile(current + "/.trust-marker");
  EXPECT_EQ(text.back(), '\n');
  const JSON marker = JSON::parse(text);
  ASSERT_TRUE(marker.getString("marker"));
  const std::string token = *marker.getString("marker");
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Equality with a one-key object shows that nothing but the token is stored.
  EXPECT_EQ(marker, JSON::object({{"marker", token}}));
  EXPECT_EQ(digest, SHA256Hex::of(token));
  EXPECT_TRUE(Drives::markerMatches(mount, digest));

  // A second marking draws a new token; only the newest one matches.
  const std::string second = Drives::writeMarker(mount);
  EXPECT_NE(second, digest);
  EXPECT_FALSE(Drives::markerMatches(mount, digest));
  EXPECT_TRUE(Drives::markerMatches(mount, second));
}

TEST_F(DriveLibraryTest, WriteMarkerAdoptsTheFormerFolderAndRefusesALinkedLibrary) {
  makeDirs(old + "/Points");
  const std::string digest = Drives::writeMarker(mount);
  EXPECT_TRUE(exists(current + "/Points"));
  EXPECT_TRUE(exists(current + "/.trust-marker"));
  EXPECT_TRUE(Drives::markerMatches(mount, digest));

  // A former-edition plain file is left alone; the library is created beside it.
  TempDir other;
  writeFile(other / "Larkspan 2.0", "x");
  Drives::writeMarker(other.path());
  EXPECT_TRUE(exists(other / "Halvorn Backup/.trust-marker"));
  EXPECT_EQ(readFile(other / "Larkspan 2.0"), "x");
}

TEST_F(DriveLibraryTest, MarkerMatchesOnlyARegularMarkerWithTheExactDigest) {
  const std::string digest = Drives::writeMarker(mount);
  const std::string marker = current + "/.trust-marker";
  EXPECT_FALSE(Drives::markerMatches(mount, Text::upper(digest)));
  EXPECT_FALSE(Drives::markerMatches(mount, ""));

  // A link to a correct marker does not count.
  TempDir elsewhere;
  // rename() works only within one filesystem, so both temporary folders must be on the same one.
  ASSERT_EQ(rename(marker.c_str(), (elsewhere / "m").c_str()), 0);
  ASSERT_EQ(symlink((elsewhere / "m").c_str(), marker.c_str()), 0);
  EXPECT_FALSE(Drives::markerMatches(mount, digest));
  unlink(marker.c_str());

  // The first entry puts the same bytes back as a regular file and matches again, which shows that
  // the link alone caused the refusal above. The others are not JSON, not an object, a token that
  // is not text, and no token.
  const std::pair<std::string, bool> contents[] = {
      {readFile(elsewhere / "m"), true}, {"not json", false},          {"[1]", false},
      {R"({"marker": 5})", false},       {R"({"other": "x"})", false},
  };
  for (const auto& [content, matches] : contents) {
    writeFile(marker, content);
    EXPECT_EQ(Drives::markerMatches(mount, digest), matches) << content;
  }
  // A marker without a token text stands for the empty token.
  writeFile(marker, "{}");
  EXPECT_TRUE(Drives::markerMatches(mount, SHA256Hex::of("")));

  unlink(marker.c_str());
  // A folder at the marker's name is not a regular file, so it counts as missing.
  makeDirs(marker);
  EXPECT_FALSE(Drives::markerMatches(mount, digest));
}

TEST_F(DriveLibraryTest, LibrarySummaryTellsNoBackupsUnreadableAndCurrentPoint) {
  const JSON unreadable =
      JSON::object({{"runID", nullptr}, {"created", nullptr}, {"unreadable", true}});
  EXPECT_EQ(Drives::librarySummary(mount), JSON());
  makeDirs(current);
  EXPECT_EQ(Drives::librarySummary(mount), JSON());

  const std::string file = current + "/CURRENT.json";
  // Only runID and created are kept, whatever their type, and an absent one becomes null; "items"
  // is dropped. An array parses and so gives two nulls, while broken or empty text is unreadable.
  const std::pair<std::string, JSON> cases[] = {
      {R"({"runID": "20240101T000000Z-abc", "created": 1700000000.5, "items": {}})",
       JSON::object({{"runID", "20240101T000000Z-abc"}, {"created", 1700000000.5}})},
      {R"({"runID": 3})", JSON::object({{"runID", 3}, {"created", nullptr}})},
      {"[1, 2]", JSON::object({{"runID", nullptr}, {"created", nullptr}})},
      {"{not json", unreadable},
      {"", unreadable},
  };
  for (const auto& [content, expected] : cases) {
    writeFile(file, content);
    EXPECT_EQ(Drives::librarySummary(mount), expected) << content;
  }

  // Links are never followed, neither at the file nor at the folder.
  TempDir elsewhere;
  // The target is a readable document, so a null summary can only come from refusing the link.
  writeFile(elsewhere / "CURRENT.json", R"({"runID": "x"})");
  unlink(file.c_str());
  ASSERT_EQ(symlink((elsewhere / "CURRENT.json").c_str(), file.c_str()), 0);
  EXPECT_EQ(Drives::librarySummary(mount), JSON());
  removeTree(current);
  ASSERT_EQ(symlink(elsewhere.path().c_str(), current.c_str()), 0);
  EXPECT_EQ(Drives::librarySummary(mount), JSON());
}

}  // namespace
