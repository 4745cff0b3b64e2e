// Backups and restore tests as a user meets them: halvorn-engine-sim with one
// encrypted external drive (a plain folder), a folder source and a disk-image
// source, HOME and the state folder in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/json.h"
#include "foundation/text.h"
#include "sim_drive.h"
#include "test_support.h"

namespace {

using Step = std::pair<std::string, std::string>;

class BackupEndToEnd : public ::testing::Test {
 protected:
  SimDrive sim;
  const std::string& state = sim.state;
  const std::string& drive = sim.drive;
  const std::string& library = sim.library;
  const std::string& docs = sim.docs;
  const std::string& vault = sim.vault;

  void SetUp() override {
    sim.trust();
    sim.addDocsAndVault();
  }

  ProcessResult engine(const std::vector<std::string>& args) const { return sim.engine(args); }
  // Runs "run" or "audit"; returns its exit status.
  int run(const char* action = "run") const {
    const ProcessResult r = engine({action});
    EXPECT_EQ(r.out, "") << action << " prints nothing";
    return r.status;
  }

  JSON record() const { return sim.record(); }
  JSON current() const { return sim.current(); }
  std::string pathOf(const JSON& manifest, const char* component) const {
    return SimDrive::pathOf(manifest, component);
  }

  // The steps of a run's log, without copy progress and heartbeats.
  std::vector<Step> steps(const std::string& runID) const {
    std::vector<Step> out;
    std::ifstream in(state + "/logs/" + runID + ".jsonl");
    for (std::string line; std::getline(in, line);) {
      const JSON event = JSON::parse(line);
      const std::string detail = text(event, "detail");
      const bool progress = detail.find(" MB processed; ") != std::string::npos ||
                            detail.rfind("Process active", 0) == 0;
      if (!progress && text(event, "stage") != "Drive space low") {
        out.emplace_back(text(event, "stage"), detail);
      }
    }
    return out;
  }

  // Nothing of a run stays behind in the state folder or half-written on the drive.
  void expectNothingLeftOver() const {
    for (const std::string& name : names(state)) {
      EXPECT_NE(name.rfind("stage-", 0), 0u) << name;
      EXPECT_NE(name.rfind("cancel-", 0), 0u) << name;
    }
    for (const std::string& name : names(library + "/Points")) {
      EXPECT_NE(name.rfind(".pending-", 0), 0u) << name;
    }
  }

  // Starts a backup with a large sparse disk image and, once the image is
  // being copied to the internal disk, does interrupt; returns the run's
  // exit status.
  int interruptWhileCopying(const std::function<void(const std::string& runID)>& interrupt) {
    removeTree(vault);
    const int fd = ::open(vault.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, 300'000'000), 0);
    ::close(fd);

    ProcessResult result;
    std::thread backup([&] { result = engine({"run"}); });
    bool interrupted = false;
    for (int i = 0; i < 30'000 && !interrupted; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      JSON now;
      try {
        now = record();
      } catch (...) {
        continue;  // not written yet
      }
      if (text(now, "status") != "running") break;
      if (text(now, "stage") == "Copying Vault") {
        interrupt(text(now, "runID"));
        interrupted = true;
      }
    }
    backup.join();
    EXPECT_TRUE(interrupted) << "the run never copied the image: "
                             << readFile(state + "/status.json");
    return result.status;
  }
};

TEST_F(BackupEndToEnd, PublishesAPointCarriesUnchangedSourcesAndCopiesOnlyWhatChanged) {
  ASSERT_EQ(run(), 0);
  const JSON first = record();
  const std::string id1 = text(first, "runID");
  EXPECT_EQ(text(first, "status"), "completed");
  EXPECT_EQ(*first.get("components"), JSON::object({{"Docs", "verified"}, {"Vault", "verified"}}));
  EXPECT_EQ(*first.get("order"), JSON::array({"Docs", "Vault"}));
  EXPECT_EQ(text(first, "stagingCleanup"), "removed");
  EXPECT_EQ(*first.get("canCancel"), JSON(false));
  const std::vector<Step> expected{
      {"Checking approved drive", ""},
      {"Docs", "Checking contents and metadata"},
      {"Copying Docs", ""},
      {"Docs", "staged"},
      {"Vault", "Checking the file (an open disk image is refused)"},
      {"Copying Vault", ""},
      {"Vault", "staged"},
      {"Writing verified Docs to USB", ""},
      {"USB copy verified", "Docs"},
      {"Writing verified Vault to USB", ""},
      {"USB copy verified", "Vault"},
      {"Publishing recovery point", "Finishing safely; cancellation is temporarily deferred"},
      {"Flushing verified USB writes", ""},
      {"Flushing verified USB writes", ""},
      {"Backup verified", "New recovery point published"},
      {"Backup verified", "New recovery point published"},
  };
  EXPECT_EQ(steps(id1), expected);

  const JSON manifest = JSON::parse(readFile(library + "/Points/" + id1 + "/manifest.json"));
  EXPECT_EQ(current(), manifest);
  EXPECT_EQ(*manifest.get("version"), JSON(2));
  EXPECT_EQ(text(manifest, "runID"), id1);
  EXPECT_EQ(pathOf(manifest, "Docs"), "Points/" + id1 + "/00 Docs/Docs");
  EXPECT_EQ(pathOf(manifest, "Vault"), "Points/" + id1 + "/01 Vault/Vault.img");
  EXPECT_EQ(readFile(library + "/Points/" + id1 + "/00 Docs/Docs/sub/b.txt"), "beta");
  EXPECT_EQ(readFile(library + "/Points/" + id1 + "/01 Vault/Vault.img"), readFile(vault));
  EXPECT_EQ(names(library + "/History"), std::vector<std::string>{});
  EXPECT_EQ(fileMode(library + "/Points/" + id1), 0700);
  EXPECT_EQ(fileMode(library + "/CURRENT.json"), 0600);
  expectNothingLeftOver();

  // Nothing changed: every item is verified again and carried forward.
  ASSERT_EQ(run(), 0);
  const JSON second = record();
  EXPECT_EQ(text(second, "status"), "unchanged");
  EXPECT_EQ(text(second, "detail"), "Existing recovery point verified; no changes");
  EXPECT_EQ(*second.get("components"),
            JSON::object({{"Docs", "unchanged"}, {"Vault", "unchanged"}}));
  EXPECT_EQ(names(library + "/Points"), std::vector<std::string>{id1});
  EXPECT_EQ(current(), manifest);

  // One file changes: the folder is copied anew, the image stays in the first point.
  writeFile(docs + "/a.txt", "alpha, changed");
  const std::string replaced = readFile(library + "/CURRENT.json");
  ASSERT_EQ(run(), 0);
  const JSON third = record();
  const std::string id3 = text(third, "runID");
  EXPECT_EQ(text(third, "status"), "completed");
  EXPECT_EQ(*third.get("components"), JSON::object({{"Docs", "verified"}, {"Vault", "unchanged"}}));
  const JSON newest = current();
  EXPECT_EQ(text(newest, "runID"), id3);
  EXPECT_EQ(pathOf(newest, "Docs"), "Points/" + id3 + "/00 Docs/Docs");
  EXPECT_EQ(pathOf(newest, "Vault"), "Points/" + id1 + "/01 Vault/Vault.img");
  EXPECT_EQ(readFile(library + "/Points/" + id3 + "/00 Docs/Docs/a.txt"), "alpha, changed");
  EXPECT_FALSE(exists(library + "/Points/" + id3 + "/01 Vault"));
  EXPECT_EQ(JSON::parse(readFile(library + "/History/" + id3 + "-previous.json")), manifest);
  EXPECT_EQ(readFile(library + "/History/" + id3 + "-previous.json"), replaced);
  expectNothingLeftOver();
}

TEST_F(BackupEndToEnd, ARestoreTestVerifiesTheCurrentPointAndFindsADamagedCopy) {
  EXPECT_EQ(run("audit"), 1);
  EXPECT_EQ(text(record(), "status"), "failed");
  EXPECT_EQ(text(record(), "detail"),
            "The latest recovery point does not include Docs, Vault; run a backup before testing "
            "restoration");

  ASSERT_EQ(run(), 0);
  const std::string backupID = text(record(), "runID");
  ASSERT_EQ(run("audit"), 0);
  const JSON audit = record();
  const std::string auditID = text(audit, "runID");
  EXPECT_EQ(text(audit, "status"), "verified");
  EXPECT_EQ(*audit.get("components"), JSON::object({{"Docs", "verified"}, {"Vault", "verified"}}));
  const std::string kept = state + "/Restore Tests/" + auditID + "/Vault.img";
  EXPECT_EQ(*audit.get("restoredFiles"), JSON::array({kept}));
  EXPECT_EQ(readFile(kept), readFile(vault));
  const std::vector<Step> expected{
      {"Checking approved drive", ""},
      {"Verifying Docs", ""},
      {"Restoring Docs", ""},
      {"Docs", "Restoration verified"},
      {"Verifying Vault", ""},
      {"Restoring Vault", ""},
      {"Vault", "Restoration verified"},
      {"Restore checks passed",
       "File bytes verified; unlocking an encrypted disk image requires a separate password-based "
       "test"},
      {"Restore checks passed",
       "File bytes verified; unlocking an encrypted disk image requires a separate password-based "
       "test"},
  };
  EXPECT_EQ(steps(auditID), expected);
  expectNothingLeftOver();

  // One byte of the image's copy on the drive changes.
  const std::string copy = library + "/Points/" + backupID + "/01 Vault/Vault.img";
  std::string bytes = readFile(copy);
  bytes[bytes.size() / 2] ^= 0x01;
  writeFile(copy, bytes);

  EXPECT_EQ(run("audit"), 1);
  const JSON failed = record();
  EXPECT_EQ(text(failed, "status"), "partial");
  EXPECT_EQ(text(failed, "stage"), "Backup incomplete");
  EXPECT_EQ(text(failed, "detail"),
            "Vault backup verification failed: the copy on the drive differs at Points/" +
                backupID + "/01 Vault/Vault.img (content)");

  // The next backup stages the image anew; the folder stays in the first point.
  ASSERT_EQ(run(), 0);
  const JSON repaired = record();
  const std::string id = text(repaired, "runID");
  EXPECT_EQ(*repaired.get("components"),
            JSON::object({{"Docs", "unchanged"}, {"Vault", "verified"}}));
  EXPECT_EQ(pathOf(current(), "Vault"), "Points/" + id + "/01 Vault/Vault.img");
  EXPECT_EQ(pathOf(current(), "Docs"), "Points/" + backupID + "/00 Docs/Docs");
  EXPECT_EQ(readFile(library + "/Points/" + id + "/01 Vault/Vault.img"), readFile(vault));

  // Once a test passes, only its own image copies stay on the internal disk.
  writeFile(state + "/Restore Tests/notes.txt", "not a test's");
  EXPECT_EQ(run("audit"), 0);
  EXPECT_EQ(names(state + "/Restore Tests"),
            (std::vector<std::string>{text(record(), "runID"), "notes.txt"}));
  EXPECT_EQ(record().get("cleanupError"), nullptr);
}

TEST_F(BackupEndToEnd, AFolderSourceHoldingTheDriveIsRefused) {
  // The folder that holds the drive's mount (where a user keeps the drive).
  const std::string drives = sim.home / "drives";
  const std::string refusal = "Drives: contains " + drive + ", where backup drives are mounted";
  const ProcessResult added =
      engine({"add-source", "--name", "Drives", "--type", "folder", "--path", drives});
  EXPECT_EQ(added.status, 2);
  EXPECT_EQ(added.answer(), JSON::object({{"ok", false}, {"error", refusal}}));

  // Written into the settings by hand, it stops the run before anything is copied.
  JSON settings = JSON::parse(readFile(state + "/settings.json"));
  settings["sources"].push(
      JSON::object({{"name", "Drives"}, {"type", "folder"}, {"path", drives}, {"enabled", true}}));
  writeFile(state + "/settings.json", settings.pretty(), 0600);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(text(record(), "status"), "failed");
  EXPECT_EQ(text(record(), "detail"), refusal);
  EXPECT_FALSE(exists(library + "/Points"));
  expectNothingLeftOver();
}

// Sources on a drive: each backup would copy the drive's earlier points into
// the next one, until the drive is full.
TEST_F(BackupEndToEnd, ASourceOnADriveOrInALibraryIsRefused) {
  ASSERT_EQ(run(), 0);
  const std::string onBackupDrive = "\"Backup A\"; only this computer's own disk can be backed up";
  writeFile(drive + "/disk.img", "image");
  // A library whose drive is not mounted as one, say copied by hand.
  makeDirs(sim.home / "old/Halvorn Backup/Points/20250301T000000Z-0123456789");
  struct Case {
    const char* type;
    std::string path;
    std::string error;
  } cases[] = {
      {"folder", library, "Lib: is on the drive " + onBackupDrive},
      {"folder", drive, "Lib: is on the drive " + onBackupDrive},
      {"image", drive + "/disk.img", "Lib: is on the drive " + onBackupDrive},
      {"folder", sim.home / "old/Halvorn Backup/Points",
       "Lib: is inside the backup library " + sim.home / "old/Halvorn Backup"},
  };
  for (const Case& c : cases) {
    const ProcessResult added =
        engine({"add-source", "--name", "Lib", "--type", c.type, "--path", c.path});
    EXPECT_EQ(added.status, 2) << c.path;
    EXPECT_EQ(added.answer(), JSON::object({{"ok", false}, {"error", c.error}})) << c.path;
  }

  // A drive mounted where a source is, after the source was added; the drive
  // need not be trusted. The run refuses before anything is copied.
  const std::string card = sim.home / "card";
  makeDirs(card);
  writeFile(card + "/photo.jpg", "jpeg");
  sim.addSource("Card", "folder", card);
  JSON volumes = JSON::parse(readFile(sim.volumesFile));
  (*volumes.get("volumes"))
      .push(JSON::object({{"uuid", "6B2F0C11-3D5E-4A77-8F90-1C2D3E4F5A6B"},
                          {"name", "Camera"},
                          {"mount", card},
                          {"internal", false}}));
  writeFile(sim.volumesFile, volumes.pretty());
  const std::vector<std::string> points = names(library + "/Points");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(text(record(), "status"), "failed");
  EXPECT_EQ(text(record(), "detail"),
            "Card: is on the drive \"Camera\"; only this computer's own disk can be backed up");
  EXPECT_EQ(names(library + "/Points"), points);
}

TEST_F(BackupEndToEnd, ARestoreTestKeepsItsOwnCopiesWhateverTheOrderOfRunIds) {
  ASSERT_EQ(run(), 0);
  // Copies of other tests: one of the same second whose random part orders
  // after any other, and an older one.
  const std::string tests = state + "/Restore Tests";
  for (const char* other : {"99991231T235959Z-ffffffffff", "20200101T000000Z-0000000000"}) {
    makeDirs(tests + "/" + other);
    writeFile(tests + "/" + other + "/Vault.img", "another test's copy");
  }
  ASSERT_EQ(run("audit"), 0);
  const std::string id = text(record(), "runID");
  const std::string kept = tests + "/" + id + "/Vault.img";
  EXPECT_EQ(*record().get("restoredFiles"), JSON::array({kept}));
  EXPECT_EQ(readFile(kept), readFile(vault));
  EXPECT_EQ(names(tests), std::vector<std::string>{id});
  EXPECT_TRUE(asideRemoved(state));
}

// What a killed engine leaves: a prune's half-removed point, temporaries of
// documents it was replacing, a run's staging folder. The next run removes
// them and nothing that only looks like them.
TEST_F(BackupEndToEnd, WhatKilledProcessesLeftIsRemovedByTheNextRun) {
  ASSERT_EQ(run(), 0);
  const std::string hex = "0123456789abcdef0123456789abcdef";
  const std::vector<std::string> leftovers = {
      library + "/Points/.removing-20250301T000000Z-0123456789/00 Docs/Docs/a.txt",
      library + "/CURRENT.json." + hex + ".tmp",
      library + "/History/20250301T000000Z-0123456789-previous.json." + hex + ".tmp",
      state + "/settings.json." + hex + ".tmp",
      state + "/status.json." + hex + ".tmp",
      state + "/history/20250301T000000Z-0123456789.json." + hex + ".tmp",
      state + "/stage-killed00/00 Docs/a.txt",
  };
  const std::vector<std::string> lookalikes = {
      library + "/CURRENT.json.tmp",
      library + "/notes.txt." + hex + ".tmp",
      state + "/settings.json." + hex.substr(1) + ".tmp",
      state + "/status.json." + hex + ".tmp.txt",
  };
  for (const auto& list : {leftovers, lookalikes}) {
    for (const std::string& path : list) {
      makeDirs(path.substr(0, path.rfind('/')), 0700);
      writeFile(path, "left", 0600);
    }
  }

  ASSERT_EQ(run(), 0);
  EXPECT_EQ(text(record(), "status"), "unchanged");
  for (const std::string& path : leftovers) EXPECT_FALSE(exists(path)) << path;
  EXPECT_FALSE(exists(library + "/Points/.removing-20250301T000000Z-0123456789"));
  for (const std::string& path : lookalikes) EXPECT_EQ(readFile(path), "left") << path;
  EXPECT_TRUE(asideRemoved(state));
}

// A source the run cannot record fails the run, and the run's record says
// which entries to fix and what is wrong with them: every name that is no
// text at once, then a named pipe by its path.
TEST_F(BackupEndToEnd, ASourceItCannotRecordIsNamedEntryByEntry) {
  makeDirs(docs + "/deep");
  writeFile(docs + "/one\xFF", "");
  writeFile(docs + "/deep/two\xFE", "");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(text(record(), "stage"), "Backup incomplete");
  EXPECT_EQ(text(record(), "detail"), "File name is not valid UTF-8 in source: " + docs +
                                          "/deep/two\\xFE, " + docs + "/one\\xFF");

  ASSERT_EQ(::unlink((docs + "/one\xFF").c_str()), 0);
  ASSERT_EQ(::unlink((docs + "/deep/two\xFE").c_str()), 0);
  ASSERT_EQ(::mkfifo((docs + "/deep/pipe").c_str(), 0600), 0);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(text(record(), "detail"),
            "Unsupported special file in source: " + docs + "/deep/pipe (FIFO)");
  EXPECT_FALSE(exists(library + "/Points"));
  expectNothingLeftOver();
}

TEST(BackupStateFolder, APathThatIsNotUtf8IsShownWithItsBytesReplaced) {
  SimDrive sim;
  sim.state = sim.home / "state\xFF";
  sim.trust();
  sim.addDocsAndVault();
  ASSERT_EQ(sim.engine({"run"}).status, 0);
  ASSERT_EQ(sim.engine({"audit"}).status, 0);
  const JSON audit = sim.record();  // the reader refuses a document that is not UTF-8
  const std::string kept = sim.state + "/Restore Tests/" + text(audit, "runID") + "/Vault.img";
  EXPECT_TRUE(exists(kept));
  EXPECT_EQ(*audit.get("restoredFiles"), JSON::array({Text::decode(kept)}));
}

TEST_F(BackupEndToEnd, ACancelWhileStagingPublishesNothing) {
  const int status = interruptWhileCopying([&](const std::string& runID) {
    const ProcessResult cancel = engine({"cancel", "--run-id", runID});
    EXPECT_EQ(cancel.status, 0) << cancel.err;
  });
  EXPECT_EQ(status, 130);
  const JSON ended = record();
  EXPECT_EQ(text(ended, "status"), "cancelled");
  EXPECT_EQ(text(ended, "stage"), "Backup cancelled");
  EXPECT_EQ(names(library + "/Points"), std::vector<std::string>{});
  EXPECT_FALSE(exists(library + "/CURRENT.json"));
  expectNothingLeftOver();
}

// What a run copied to the drive for a point it never published goes at the
// run's end (the drive may be full), not at the next run's start.
TEST_F(BackupEndToEnd, ACancelWhileWritingToTheDriveLeavesNoPendingPoint) {
  ASSERT_EQ(run(), 0);
  writeFile(docs + "/a.txt", "alpha, changed");
  const auto points = names(library + "/Points");
  ChildProcess backup(sim.argv({"run"}),
                      sim.engineEnvironment({{"HALVORN_SIM_STOP_AT", "verified"}}));
  ASSERT_TRUE(backup.waitUntilStopped());
  const std::string id = text(record(), "runID");
  ASSERT_TRUE(exists(library + "/Points/.pending-" + id + "/00 Docs/Docs/a.txt"));
  ASSERT_EQ(engine({"cancel", "--run-id", id}).status, 0);
  backup.resume();
  EXPECT_EQ(backup.finish().status, 130);
  EXPECT_EQ(text(record(), "status"), "cancelled");
  EXPECT_EQ(text(record(), "stage"), "Backup cancelled");
  EXPECT_EQ(names(library + "/Points"), points);
  expectNothingLeftOver();
}

TEST_F(BackupEndToEnd, SigtermToTheEngineCancelsTheRunLikeAMarker) {
  const int status = interruptWhileCopying([&](const std::string&) {
    const JSON now = record();
    const JSON* pid = now.get("pid");
    ASSERT_TRUE(pid && pid->intValue()) << now.line();
    ASSERT_EQ(::kill(static_cast<pid_t>(*pid->intValue()), SIGTERM), 0);
  });
  EXPECT_EQ(status, 130);
  const JSON ended = record();
  EXPECT_EQ(text(ended, "status"), "cancelled");
  EXPECT_EQ(text(ended, "detail"), "Previously published recovery points are preserved");
  EXPECT_EQ(names(library + "/Points"), std::vector<std::string>{});
  expectNothingLeftOver();
}

TEST_F(BackupEndToEnd, ADriveThatDisappearsWhileStagingEndsDisconnected) {
  const std::string away = sim.home / "drives/unplugged";
  const int status = interruptWhileCopying(
      [&](const std::string&) { ASSERT_EQ(::rename(drive.c_str(), away.c_str()), 0); });
  EXPECT_EQ(status, 69);
  const JSON ended = record();
  EXPECT_EQ(text(ended, "status"), "disconnected");
  EXPECT_EQ(text(ended, "stage"), "Drive unavailable");
  EXPECT_EQ(text(ended, "detail"), "Drive disconnected");
  EXPECT_EQ(names(away + "/Halvorn Backup/Points"), std::vector<std::string>{});
  EXPECT_FALSE(exists(away + "/Halvorn Backup/CURRENT.json"));
}

TEST_F(BackupEndToEnd, AFolderSourceHoldingTheStateFolderIsRefused) {
  JSON settings = JSON::parse(readFile(state + "/settings.json"));
  settings["sources"].push(JSON::object(
      {{"name", "Home"}, {"type", "folder"}, {"path", sim.home.path()}, {"enabled", true}}));
  writeFile(state + "/settings.json", settings.pretty(), 0600);

  EXPECT_EQ(run(), 1);
  const JSON ended = record();
  EXPECT_EQ(text(ended, "status"), "failed");
  EXPECT_EQ(text(ended, "detail"), "Home: contains Halvorn Backup's own state folder");
  EXPECT_FALSE(exists(library + "/Points"));
  expectNothingLeftOver();
}

}  // namespace
