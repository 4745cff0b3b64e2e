#include <sys/stat.h>

#include "backup/run_test_fixture.h"
#include "backup/space_warning.h"
#include "foundation/files.h"
#include "foundation/inventory.h"
#include "foundation/settings.h"

namespace {

TEST(SpaceWarning, JoinsTheWarningsAndShowsTheFreeSpace) {
  const JSON both = JSON::array(
      {"Less than 10% of the drive is free", "Fewer than 2 full backups would still fit"});
  const struct {
    JSON summary;
    std::optional<std::string> warning;
  } cases[] = {
      {JSON::object({{"lowSpace", true}, {"free", 1'234'567'890}, {"warnings", both}}),
       "Less than 10% of the drive is free; Fewer than 2 full backups would still fit (1.2 GB "
       "free)"},
      {JSON::object({{"lowSpace", true},
                     {"free", 50'000'000},
                     {"warnings", JSON::array({"Fewer than 2 full backups would still fit", 7})}}),
       "Fewer than 2 full backups would still fit (0.1 GB free)"},
      {JSON::object({{"lowSpace", true}, {"free", 2.5e9}, {"warnings", "not a list"}}),
       " (0.0 GB free)"},
      {JSON::object({{"lowSpace", false}, {"free", 1}, {"warnings", both}}), std::nullopt},
      {JSON::object({{"lowSpace", 1}, {"free", 1}, {"warnings", both}}), std::nullopt},
      {JSON::object({{"points", JSON::array()}, {"current", nullptr}}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(spaceWarning(c.summary), c.warning) << c.summary.line();
}

// A run with one carried-forward folder ("Docs", in an older point) and one
// staged disk image ("Vault"), about to publish.
class PublishTest : public RunTest {
 protected:
  PublishTest() {
    makeDirs(engine.base + "/Points/old/00 Docs/Docs", 0700);
    writeFile(engine.base + "/Points/old/00 Docs/Docs/a.txt", "alpha");
    makeDirs(*engine.stage + "/01 Vault", 0700);
    writeFile(*engine.stage + "/01 Vault/Vault.img", "image bytes");
    docs =
        JSON::object({{"kind", "directory"},
                      {"inventory", Files::inventory(engine.base + "/Points/old/00 Docs/Docs", {}).json()},
                      {"path", "Points/old/00 Docs/Docs"}});
    items = JSON::object(
        {{"Docs", docs},
         {"Vault", JSON::object({{"kind", "file"},
                                 {"sha256", Files::sha(*engine.stage + "/01 Vault/Vault.img", {})},
                                 {"local", *engine.stage + "/01 Vault/Vault.img"}})}});
  }
  std::string library(const std::string& rel) const { return engine.base + "/" + rel; }
  std::string pending() const { return library("Points/.pending-" + engine.id()); }
  std::string point() const { return library("Points/" + engine.id()); }
  void publish() { engine.publish({"Docs", "Vault"}, items); }

  JSON docs;
  JSON items;
};

TEST_F(PublishTest, PublishesTheManifestBeforeNamingThePointAndCurrentLast) {
  const JSON old = JSON::object({{"version", 2}, {"runID", "old"}});
  Settings::atomicWrite(library("CURRENT.json"), old);
  struct Seen {
    bool pendingManifest, point, publishing, canCancel;
    JSON current;
  };
  std::vector<Seen> seen;
  platform.onFlush = [&](BackupEngine& e) {
    seen.push_back({exists(pending() + "/manifest.json"), exists(point()), e.publishing,
                    *e.status().get("canCancel") == JSON(true),
                    Settings::readDocument(library("CURRENT.json"))});
  };

  publish();

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].pendingManifest);
  EXPECT_FALSE(seen[0].point);
  EXPECT_EQ(seen[0].current, old);
  EXPECT_TRUE(seen[1].point);
  EXPECT_FALSE(exists(pending()));
  for (const Seen& s : seen) {
    EXPECT_TRUE(s.publishing);
    EXPECT_FALSE(s.canCancel);
  }
  EXPECT_FALSE(engine.publishing);

  const JSON manifest = Settings::readDocument(point() + "/manifest.json");
  EXPECT_EQ(seen[1].current, manifest);
  EXPECT_EQ(Settings::readDocument(library("CURRENT.json")), manifest);
  EXPECT_EQ(Settings::readDocument(library("History/" + engine.id() + "-previous.json")), old);
  EXPECT_EQ(*manifest.get("version"), JSON(2));
  EXPECT_EQ(*manifest.getString("runID"), engine.id());
  EXPECT_TRUE(manifest.get("created")->isNumber());
  EXPECT_EQ(*manifest.get("metadataNotices"), JSON::array());
  const JSON vault = JSON::object({{"kind", "file"},
                                   {"sha256", *items.get("Vault")->getString("sha256")},
                                   {"path", "Points/" + engine.id() + "/01 Vault/Vault.img"}});
  EXPECT_EQ(*manifest.get("components"), JSON::object({{"Docs", docs}, {"Vault", vault}}));
  EXPECT_EQ(items, *manifest.get("components"));
  EXPECT_EQ(readFile(point() + "/01 Vault/Vault.img"), "image bytes");
  EXPECT_FALSE(exists(point() + "/00 Docs")) << "a carried item is not copied";
  EXPECT_EQ(*engine.status().get("components"), JSON::object({{"Vault", "verified"}}));
}

TEST_F(PublishTest, TheFirstPointCreatesHistoryButNoPreviousFile) {
  publish();
  EXPECT_TRUE(exists(library("History")));
  EXPECT_FALSE(exists(library("History/" + engine.id() + "-previous.json")));
  EXPECT_EQ(Settings::readDocument(library("CURRENT.json")),
            Settings::readDocument(point() + "/manifest.json"));
}

TEST_F(PublishTest, ACancelDuringTheCopiesLeavesOnlyThePendingFolder) {
  engine.hookAfterCommand = [&](BackupEngine& e, const std::string& stage) {
    EXPECT_EQ(stage, "Writing verified Vault to USB");
    writeFile(e.state + "/cancel-" + e.id(), "");
  };
  EXPECT_THROW(publish(), Cancelled);
  EXPECT_TRUE(exists(pending() + "/01 Vault/Vault.img"));
  EXPECT_FALSE(exists(pending() + "/manifest.json"));
  EXPECT_FALSE(exists(point()));
  EXPECT_FALSE(exists(library("CURRENT.json")));
  EXPECT_EQ(platform.flushes, 0);
}

TEST_F(PublishTest, ACancelOnceTheManifestIsUnderwayIsDeferred) {
  platform.onFlush = [&](BackupEngine& e) { writeFile(e.state + "/cancel-" + e.id(), ""); };
  publish();
  EXPECT_TRUE(exists(point() + "/manifest.json"));
  EXPECT_EQ(platform.flushes, 2);
  const auto log = events();
  EXPECT_EQ(log.back(), std::make_pair(std::string("Publishing recovery point"),
                                       std::string("Finishing safely; cancellation is "
                                                   "temporarily deferred")));
}

TEST_F(PublishTest, ADriveCopyThatDiffersFailsTheFinalVerification) {
  engine.hookAfterCommand = [&](BackupEngine&, const std::string&) {
    writeFile(pending() + "/01 Vault/Vault.img", "image bytez", 0600);
  };
  EXPECT_EQ(failure([&] { publish(); }), "Final USB copy failed verification: Vault");
  EXPECT_FALSE(exists(point()));
}

TEST_F(PublishTest, AStagedFolderIsCopiedAndComparedWithItsInventory) {
  makeDirs(*engine.stage + "/00 Docs/Docs/sub", 0700);
  writeFile(*engine.stage + "/00 Docs/Docs/sub/b.txt", "beta");
  JSON inventory = Files::inventory(*engine.stage + "/00 Docs/Docs", {}).json();
  // Only the quarantine attribute differs: the copy passes, with a notice.
  inventory["sub/b.txt"]["xattrs"].set("com.apple.quarantine", std::string(64, 'b'));
  items.set("Docs", JSON::object({{"kind", "directory"},
                                  {"inventory", inventory},
                                  {"local", *engine.stage + "/00 Docs/Docs"}}));
  publish();
  EXPECT_EQ(readFile(point() + "/00 Docs/Docs/sub/b.txt"), "beta");
  EXPECT_EQ(*items.get("Docs")->getString("path"), "Points/" + engine.id() + "/00 Docs/Docs");
  EXPECT_EQ(*engine.status().get("metadataNotices"),
            JSON::array({"USB copy of Docs: quarantine metadata differs on 1 entries; security "
                         "attributes left intact"}));
  EXPECT_EQ(*Settings::readDocument(point() + "/manifest.json").get("metadataNotices"),
            *engine.status().get("metadataNotices"));
}

TEST_F(PublishTest, AFolderCopyThatDiffersFailsTheFinalVerification) {
  makeDirs(*engine.stage + "/00 Docs/Docs", 0700);
  writeFile(*engine.stage + "/00 Docs/Docs/b.txt", "beta");
  JSON inventory = Files::inventory(*engine.stage + "/00 Docs/Docs", {}).json();
  inventory["b.txt"].set("size", 5);
  items.set("Docs", JSON::object({{"kind", "directory"},
                                  {"inventory", inventory},
                                  {"local", *engine.stage + "/00 Docs/Docs"}}));
  EXPECT_EQ(failure([&] { publish(); }), "Final USB copy failed verification: Docs");
  EXPECT_FALSE(exists(point()));
}

TEST_F(PublishTest, TheSpaceCheckIsSkippedWhenTheSummaryFails) {
  writeFile(library("CURRENT.json"), "not json");
  engine.spaceCheck();
  EXPECT_EQ(events().back(),
            std::make_pair(std::string("Space check skipped"), std::string("Error")));
  EXPECT_FALSE(engine.status().get("spaceWarning"));
}

}  // namespace
