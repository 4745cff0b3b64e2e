#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "backup/manifest.h"
#include "backup/publish.h"
#include "backup/run_test_fixture.h"
#include "backup/space_warning.h"
#include "durability_record.h"
#include "foundation/files.h"
#include "foundation/inventory.h"
#include "foundation/platform/linux/linux_platform.h"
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
      // The size could not be read (0 of 0 bytes free): unknown, not low.
      {JSON::object({{"lowSpace", true},
                     {"total", 0},
                     {"free", 0},
                     {"warnings", JSON::array({"Fewer than 2 full backups would still fit"})}}),
       std::nullopt},
      {JSON::object({{"lowSpace", true},
                     {"total", 1'000'000'000},
                     {"free", 0},
                     {"warnings", JSON::array({"Less than 10% of the drive is free"})}}),
       "Less than 10% of the drive is free (0.0 GB free)"},
  };
  for (const auto& c : cases) EXPECT_EQ(spaceWarning(c.summary), c.warning) << c.summary.line();

  EXPECT_TRUE(driveSizeUnknown(JSON::object({{"total", 0}, {"free", 0}})));
  EXPECT_FALSE(driveSizeUnknown(JSON::object({{"total", 1}, {"free", 0}})));
  EXPECT_FALSE(driveSizeUnknown(JSON::object({{"points", JSON::array()}, {"current", nullptr}})));
}

// A run with one carried-forward folder ("Docs", in an older point) and one
// staged disk image ("Vault"), about to publish.
class PublishTest : public RunTest {
 protected:
  PublishTest() {
    makeDirs(run.base + "/Points/old/00 Docs/Docs", 0700);
    writeFile(run.base + "/Points/old/00 Docs/Docs/a.txt", "alpha");
    makeDirs(*run.stage + "/01 Vault", 0700);
    writeFile(*run.stage + "/01 Vault/Vault.img", "image bytes");
    docs = JSON::object(
        {{"kind", "directory"},
         {"inventory", Files::inventory(run.base + "/Points/old/00 Docs/Docs", {}).json()},
         {"path", "Points/old/00 Docs/Docs"}});
    items = JSON::object(
        {{"Docs", docs},
         {"Vault", JSON::object({{"kind", "file"},
                                 {"sha256", Files::sha(*run.stage + "/01 Vault/Vault.img", {})},
                                 {"local", *run.stage + "/01 Vault/Vault.img"}})}});
  }
  std::string library(const std::string& rel) const { return run.base + "/" + rel; }
  std::string pending() const { return library("Points/.pending-" + run.id()); }
  std::string point() const { return library("Points/" + run.id()); }
  // As a run publishes: with "CURRENT.json" as read at its start.
  void publish() {
    std::optional<Manifest::Document> current;
    if (exists(library("CURRENT.json")))
      current = Manifest::parse(readFile(library("CURRENT.json")), library("CURRENT.json"));
    Publisher(run).publish({"Docs", "Vault"}, items, {}, current ? &*current : nullptr);
  }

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
  platform.onFlush = [&](RunContext& e) {
    seen.push_back({exists(pending() + "/manifest.json"), exists(point()), e.guards.publishing,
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
  EXPECT_FALSE(run.guards.publishing);

  const JSON manifest = Settings::readDocument(point() + "/manifest.json");
  EXPECT_EQ(seen[1].current, manifest);
  EXPECT_EQ(Settings::readDocument(library("CURRENT.json")), manifest);
  EXPECT_EQ(Settings::readDocument(library("History/" + run.id() + "-previous.json")), old);
  EXPECT_EQ(*manifest.get("version"), JSON(2));
  EXPECT_EQ(*manifest.getString("runID"), run.id());
  EXPECT_TRUE(manifest.get("created")->number().has_value());
  EXPECT_EQ(*manifest.get("metadataNotices"), JSON::array());
  const JSON vault = JSON::object({{"kind", "file"},
                                   {"sha256", *items.get("Vault")->getString("sha256")},
                                   {"path", "Points/" + run.id() + "/01 Vault/Vault.img"}});
  EXPECT_EQ(*manifest.get("components"), JSON::object({{"Docs", docs}, {"Vault", vault}}));
  EXPECT_EQ(items, *manifest.get("components"));
  EXPECT_EQ(readFile(point() + "/01 Vault/Vault.img"), "image bytes");
  EXPECT_FALSE(exists(point() + "/00 Docs")) << "a carried item is not copied";
  EXPECT_EQ(*run.status().get("components"), JSON::object({{"Vault", "verified"}}));
}

TEST_F(PublishTest, TheFirstPointCreatesHistoryButNoPreviousFile) {
  publish();
  EXPECT_TRUE(exists(library("History")));
  EXPECT_FALSE(exists(library("History/" + run.id() + "-previous.json")));
  EXPECT_EQ(Settings::readDocument(library("CURRENT.json")),
            Settings::readDocument(point() + "/manifest.json"));
}

TEST_F(PublishTest, ACancelDuringTheCopiesLeavesOnlyThePendingFolder) {
  run.observer.commandEnded = [&](RunContext& e, const std::string& stage) {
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
  platform.onFlush = [&](RunContext& e) { writeFile(e.state + "/cancel-" + e.id(), ""); };
  publish();
  EXPECT_TRUE(exists(point() + "/manifest.json"));
  EXPECT_EQ(platform.flushes, 2);
  // Nothing follows the publishing event but the flushes.
  auto log = events();
  while (!log.empty() && log.back().first == "Flushing verified USB writes") log.pop_back();
  EXPECT_EQ(log.back(), std::make_pair(std::string("Publishing recovery point"),
                                       std::string("Finishing safely; cancellation is "
                                                   "temporarily deferred")));
}

TEST_F(PublishTest, ADriveCopyThatDiffersFailsTheFinalVerification) {
  run.observer.commandEnded = [&](RunContext&, const std::string&) {
    writeFile(pending() + "/01 Vault/Vault.img", "image bytez", 0600);
  };
  EXPECT_EQ(failure([&] { publish(); }),
            "Final USB copy failed verification: Vault: the copy on the drive differs (content)");
  EXPECT_FALSE(exists(point()));
}

TEST_F(PublishTest, AStagedFileThatNoLongerHashesAsStagedIsNeverPublished) {
  // The staged copy is read back as it is copied to the drive: bytes that
  // changed since it was hashed fail there, before the drive's copy is read.
  writeFile(*run.stage + "/01 Vault/Vault.img", "image bytez", 0600);
  EXPECT_EQ(failure([&] { publish(); }),
            "Vault changed during backup or copy verification failed: the staged copy differs "
            "from the source: '" +
                *run.stage + "/01 Vault/Vault.img'");
  EXPECT_FALSE(exists(point()));
  EXPECT_FALSE(exists(library("CURRENT.json")));
}

TEST_F(PublishTest, AStagedFolderIsCopiedAndComparedWithItsInventory) {
  makeDirs(*run.stage + "/00 Docs/Docs/sub", 0700);
  writeFile(*run.stage + "/00 Docs/Docs/sub/b.txt", "beta");
  JSON inventory = Files::inventory(*run.stage + "/00 Docs/Docs", {}).json();
  // Only the quarantine attribute differs: the copy passes, with a notice.
  inventory["sub/b.txt"]["xattrs"].set("com.apple.quarantine", std::string(64, 'b'));
  items.set("Docs", JSON::object({{"kind", "directory"},
                                  {"inventory", inventory},
                                  {"local", *run.stage + "/00 Docs/Docs"}}));
  publish();
  EXPECT_EQ(readFile(point() + "/00 Docs/Docs/sub/b.txt"), "beta");
  EXPECT_EQ(*items.get("Docs")->getString("path"), "Points/" + run.id() + "/00 Docs/Docs");
  EXPECT_EQ(*run.status().get("metadataNotices"),
            JSON::array({"USB copy of Docs: quarantine metadata differs on 1 entries; security "
                         "attributes left intact"}));
  EXPECT_EQ(*Settings::readDocument(point() + "/manifest.json").get("metadataNotices"),
            *run.status().get("metadataNotices"));
}

TEST_F(PublishTest, AFolderCopyThatDiffersFailsTheFinalVerification) {
  makeDirs(*run.stage + "/00 Docs/Docs", 0700);
  writeFile(*run.stage + "/00 Docs/Docs/b.txt", "beta");
  JSON inventory = Files::inventory(*run.stage + "/00 Docs/Docs", {}).json();
  inventory["b.txt"].set("size", 5);
  items.set("Docs", JSON::object({{"kind", "directory"},
                                  {"inventory", inventory},
                                  {"local", *run.stage + "/00 Docs/Docs"}}));
  EXPECT_EQ(failure([&] { publish(); }),
            "Final USB copy failed verification: Docs: the copy on the drive differs at b.txt "
            "(content)");
  EXPECT_FALSE(exists(point()));
}

// The order in which a publication makes things durable, so that a power
// loss at any moment leaves either the old current point or the new one,
// complete: the copied data, then the manifest and the pending folder's
// entry for it, then the point's rename and "Points", then the new
// "CURRENT.json" before its rename and its folder after.
TEST_F(PublishTest, MakesEachStepDurableBeforeTheNextOneDependsOnIt) {
  Settings::atomicWrite(library("CURRENT.json"), JSON::object({{"runID", "old"}}));
  DurabilityRecord record(mount);
  platform.onFlush = [&](RunContext&) { record.note("flush"); };
  publish();

  const std::string pending = "Halvorn Backup/Points/.pending-" + run.id();
  const std::vector<std::string> order = {
      "syncFile " + pending + "/01 Vault/Vault.img",
      "syncFile " + pending + "/manifest.json.tmp",
      "rename " + pending + "/manifest.json",
      "syncFolder " + pending,
      "flush",
      "rename Halvorn Backup/Points/" + run.id(),
      "syncFolder Halvorn Backup/Points",
      "syncFile Halvorn Backup/CURRENT.json.tmp",
      "rename Halvorn Backup/CURRENT.json",
      "syncFolder Halvorn Backup",
      "flush",
  };
  std::size_t at = 0;
  for (const std::string& call : order) {
    at = record.find(call, at);
    ASSERT_LT(at, record.calls.size()) << "missing or out of order: " << call << "\n"
                                       << ::testing::PrintToString(record.calls);
  }
}

// A sync that the drive fails fails the publication with the drive's error;
// until the new "CURRENT.json" is in place the old one stays.
class PublishSyncFailure : public PublishTest,
                           public ::testing::WithParamInterface<std::pair<std::string, bool>> {};

TEST_P(PublishSyncFailure, FailsThePublication) {
  const auto& [failing, currentReplaced] = GetParam();
  const JSON old = JSON::object({{"runID", "old"}});
  Settings::atomicWrite(library("CURRENT.json"), old);
  std::string call = failing;
  for (std::string id = "<id>"; call.find(id) != std::string::npos;)
    call.replace(call.find(id), id.size(), run.id());
  DurabilityRecord record(mount, call);
  try {
    publish();
    FAIL() << "published although " << call << " failed";
  } catch (const OSError& e) {
    EXPECT_EQ(e.number(), EIO) << e.what();
  }
  EXPECT_NE(record.find(call), record.calls.size()) << "never reached " << call;
  EXPECT_EQ(Settings::readDocument(library("CURRENT.json")) == old, !currentReplaced);
}

INSTANTIATE_TEST_SUITE_P(
    EachDurabilityStep, PublishSyncFailure,
    ::testing::Values(
        std::make_pair("syncFile Halvorn Backup/Points/.pending-<id>/01 Vault/Vault.img", false),
        std::make_pair("syncFile Halvorn Backup/Points/.pending-<id>/manifest.json.tmp", false),
        std::make_pair("syncFolder Halvorn Backup/Points/.pending-<id>", false),
        std::make_pair("syncFolder Halvorn Backup/Points", false),
        std::make_pair("syncFile Halvorn Backup/CURRENT.json.tmp", false),
        std::make_pair("syncFolder Halvorn Backup", true)));

// A folder of the library swapped for a link while the run publishes is
// refused, never followed: nothing is written outside the library.
class PublishLinkSwap : public PublishTest,
                        public ::testing::WithParamInterface<std::pair<std::string, std::string>> {
};

TEST_P(PublishLinkSwap, IsRefusedAndNothingIsWrittenOutsideTheLibrary) {
  const std::string& folder = GetParam().first;
  const std::string& atStep = GetParam().second;
  const std::string outside = dir / "outside";
  makeDirs(outside, 0700);
  run.observer.publishStep = [&](RunContext&, const std::string& step) {
    if (step != atStep) return;
    if (exists(library(folder))) {
      ASSERT_EQ(::rename(library(folder).c_str(), (dir / "moved").c_str()), 0);
    }
    ASSERT_EQ(::symlink(outside.c_str(), library(folder).c_str()), 0);
  };
  try {
    publish();
  } catch (const OSError&) {
    // Refused: the link was not followed.
  }
  EXPECT_TRUE(names(outside).empty()) << ::testing::PrintToString(names(outside));
}

INSTANTIATE_TEST_SUITE_P(Folders, PublishLinkSwap,
                         ::testing::Values(std::make_pair("History", "renamed"),
                                           std::make_pair("Points", "manifest")));

// A folder on the way to a staged folder's copy swapped, before the copies,
// for a link to a folder that holds the same sub-folders: the tree copy and
// its read-back stay in the folders the run opened, nothing is written
// outside the library, and a pending folder that is no longer the one the
// copies went into is never published.
class PublishTreeCopyLinkSwap : public PublishTest,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(PublishTreeCopyLinkSwap, CopiesIntoTheOpenedFoldersOnly) {
  makeDirs(*run.stage + "/00 Docs/Docs", 0700);
  writeFile(*run.stage + "/00 Docs/Docs/b.txt", "beta");
  items.set("Docs",
            JSON::object({{"kind", "directory"},
                          {"inventory", Files::inventory(*run.stage + "/00 Docs/Docs", {}).json()},
                          {"local", *run.stage + "/00 Docs/Docs"}}));
  const std::string swapped = GetParam();  // below the library; "pending": the pending folder
  const std::string below = swapped == "pending" ? "Points/.pending-" + run.id() : swapped;
  // What the copy expects below the swapped folder, so that a path followed
  // through the link would lead it on.
  std::string expected = "Points/.pending-" + run.id() + "/00 Docs";
  expected =
      below.empty() ? expected : expected.substr(std::min(expected.size(), below.size() + 1));
  const std::string outside = dir / "outside";
  makeDirs(outside + "/" + expected, 0700);
  const std::string moved = dir / "moved";
  run.observer.publishStep = [&](RunContext&, const std::string& step) {
    if (step != "pending") return;
    const std::string folder = below.empty() ? run.base : library(below);
    ASSERT_EQ(::rename(folder.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), folder.c_str()), 0);
  };
  std::string failed;
  try {
    publish();
  } catch (const std::exception& e) {
    failed = e.what();
  }
  std::vector<std::string> written;
  std::function<void(const std::string&)> walk = [&](const std::string& folder) {
    for (const std::string& name : names(folder)) {
      if (fileMode(folder + "/" + name) == -1) continue;
      struct stat st;
      ASSERT_EQ(::lstat((folder + "/" + name).c_str(), &st), 0);
      if (S_ISDIR(st.st_mode)) {
        walk(folder + "/" + name);
      } else {
        written.push_back(folder + "/" + name);
      }
    }
  };
  walk(outside);
  EXPECT_TRUE(written.empty()) << ::testing::PrintToString(written);
  // The copy verified in the folder the run opened.
  EXPECT_EQ(*run.status().get("components"),
            JSON::object({{"Docs", "verified"}, {"Vault", "verified"}}))
      << failed;
  EXPECT_EQ(swapped == "pending", !failed.empty()) << failed;
}

INSTANTIATE_TEST_SUITE_P(Folders, PublishTreeCopyLinkSwap,
                         ::testing::Values("", "Points", "pending"));

// The host's flush of the drive, with the drive's file system stood in for
// by a library loaded into the flush: it sees each syncfs and can fail it.
class PublishFlushTest : public PublishTest {
 protected:
  PublishFlushTest() {
    struct stat st;
    EXPECT_EQ(::stat(mount.c_str(), &st), 0);
    drive = std::to_string(st.st_dev);
    other = std::to_string(st.st_dev + 1);
    platform.flush = [](const std::string& at) { return LinuxPlatform().flushCommand(at); };
  }
  ~PublishFlushTest() override {
    for (const char* name : {"LD_PRELOAD", "HALVORN_SYNCFS_RECORD", "HALVORN_SYNCFS_FAIL"})
      ::unsetenv(name);
  }
  // The flushes' syncfs calls from now on; the one of device fails.
  void watchFlushes(const std::string& failing) {
    ::setenv("LD_PRELOAD", HALVORN_SYNCFS_SHIM, 1);
    ::setenv("HALVORN_SYNCFS_RECORD", seen.c_str(), 1);
    ::setenv("HALVORN_SYNCFS_FAIL", failing.c_str(), 1);
  }
  std::vector<std::string> syncs() const {
    std::vector<std::string> lines;
    std::ifstream in(seen);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string drive, other;
  std::string seen = dir / "syncfs";
};

TEST_F(PublishFlushTest, TheFlushSyncsTheDrivesFileSystemAndFailsWithIt) {
#ifndef __linux__
  GTEST_SKIP() << "the host flush of this platform has no syncfs";
#endif
  watchFlushes(other);
  publish();
  EXPECT_EQ(syncs(), std::vector<std::string>(2, "syncfs " + drive));
}

TEST_F(PublishFlushTest, AFlushTheDriveFailsFailsThePublication) {
#ifndef __linux__
  GTEST_SKIP() << "the host flush of this platform has no syncfs";
#endif
  const JSON old = JSON::object({{"runID", "old"}});
  Settings::atomicWrite(library("CURRENT.json"), old);
  watchFlushes(drive);
  const std::string message = failure([&] { publish(); });
  EXPECT_EQ(message.rfind("Flushing verified USB writes failed (exit 1)", 0), 0u) << message;
  EXPECT_EQ(syncs(), std::vector<std::string>{"syncfs " + drive});
  EXPECT_FALSE(exists(point())) << "a point was named whose data the drive did not write";
  EXPECT_EQ(Settings::readDocument(library("CURRENT.json")), old);
}

TEST_F(PublishTest, TheSpaceCheckIsSkippedWhenTheSummaryFails) {
  // A current point the library does not hold is read from the whole
  // library, whose "CURRENT.json" is damaged; a path that leaves "Points"
  // fails without it.
  writeFile(library("CURRENT.json"), "not json");
  const JSON unsafe = JSON::object({{"Docs", JSON::object({{"path", "../elsewhere"}})}});
  makeDirs(library("Points/old"), 0700);
  writeFile(library("Points/old/manifest.json"), "{}");
  for (const auto& [current, components] :
       {std::make_pair(JSON("gone"), JSON(JSON::Object())), std::make_pair(JSON("old"), unsafe)}) {
    const std::size_t before = events().size();
    Publisher(run).spaceCheck(current, components);
    ASSERT_EQ(events().size(), before + 1);
    EXPECT_EQ(events().back(),
              std::make_pair(std::string("Space check skipped"), std::string("Error")))
        << current.line();
    EXPECT_FALSE(run.status().get("spaceWarning"));
  }
}

}  // namespace
