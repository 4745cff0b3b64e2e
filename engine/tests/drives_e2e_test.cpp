// The drive actions as a new user meets them: halvorn-engine-sim with two
// folder drives, one encrypted external drive and one unencrypted one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ostream>

#include "foundation/drives_test_fixture.h"
#include "foundation/json.h"
#include "foundation/platform/platform_text.h"
#include "foundation/sha256_hex.h"
#include "foundation/text.h"
#include "test_support.h"

namespace {

// Runs the simulated engine as a child process and checks how drives are listed, trusted, given
// roles, marked and removed. The fixture describes two volumes in a JSON file and hands it to the
// engine through the environment; ok() and refused() run an action, check its exit status and
// unpack its answer. Nothing but files carries over from one engine run to the next, so the steps
// within a test build on each other and their order matters. The tests compare the answers with
// settings.json and with the marker files on the drive folders.
const std::string uuidA = "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01";
const std::string uuidB = "6B2F0C11-3D5E-4A77-8F90-1C2D3E4F5A6B";
// Taken from the platform's own texts, so the expected messages follow the wording of the host the
// tests run on.
const std::string notEncrypted = PlatformText::host.driveNotEncrypted;

class DrivesEndToEnd : public ::testing::Test {
 protected:
  // Must stay the first member: the paths below are built from it, and members are initialised in
  // the order they are declared.
  TempDir home;
  std::string state = home / "state";
  std::string volumesFile = home / "volumes.json";
  std::string driveA = home / "drives/Backup A";
  std::string driveB = home / "drives/Plain";

  void SetUp() override {
    makeDirs(driveA);
    makeDirs(driveB);
    writeVolumes(false);
  }

  // Drive B has no "name" here, and the listing is expected to call it "Plain", the last part of
  // its mount path. A test may write the file again between engine runs to change what the next
  // run finds.
  void writeVolumes(bool encryptB) {
    const JSON volumes =
        JSON::object({{"volumes", JSON::array({JSON::object({{"uuid", uuidA},
                                                             {"name", "Backup A"},
                                                             {"mount", driveA},
                                                             {"device", "disk4s1"},
                                                             {"internal", false},
                                                             {"encrypted", true},
                                                             {"writable", true}}),
                                               JSON::object({{"uuid", uuidB},
                                                             {"mount", driveB},
                                                             {"device", "disk5s1"},
                                                             {"internal", false},
                                                             {"encrypted", encryptB},
                                                             {"writable", true}})})}});
    writeFile(volumesFile, volumes.pretty());
  }

  ProcessResult engine(std::vector<std::string> args) {
    std::vector<std::string> argv{HALVORN_ENGINE_SIM};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--state", state, "--config", home / "config.json"});
    return runProcess(argv, {{"HOME", home.path()}, {"HALVORN_SIMULATED_VOLUMES", volumesFile}});
  }
  // The answer of a successful action.
  JSON ok(std::vector<std::string> args) {
    // The checks are EXPECT, not ASSERT, because ASSERT returns without a value and cannot be used
    // in a function that returns one. After a failure the helper therefore carries on.
    const ProcessResult r = engine(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    JSON answer = r.answer();
    EXPECT_EQ(field(answer, "ok"), JSON(true)) << r.out;
    // Removed once checked, so callers compare just the rest: {"ok": true, "trusted": A, "drives":
    // 1} becomes {"trusted": A, "drives": 1}.
    answer.erase("ok");
    return answer;
  }
  // The error text of a refused action (exit status 2).
  std::string refused(std::vector<std::string> args) {
    const ProcessResult r = engine(args);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    const JSON answer = r.answer();
    EXPECT_EQ(field(answer, "ok"), JSON(false)) << r.out;
    // Without an error text the raw output is returned, so the caller's comparison fails and shows
    // what the engine printed.
    return answer.getString("error") ? *answer.getString("error") : r.out;
  }
  JSON rows() { return field(ok({"drives"}), "drives"); }
  // Read from disk at each call, so it shows what the latest engine run saved; it needs a settings
  // file to exist.
  JSON settings() { return JSON::parse(readFile(state + "/settings.json")); }
  JSON entry(std::size_t i) { return item(field(settings(), "drives"), i); }
};

TEST_F(DrivesEndToEnd, ANewUserSeesBothDrivesAndCanTrustOnlyTheEncryptedOne) {
  const JSON list = rows();
  ASSERT_EQ(count(list), 2u) << list.line();
  const JSON a = item(list, 0);
  const JSON b = item(list, 1);
  EXPECT_EQ(field(a, "uuid"), JSON(uuidA));
  EXPECT_EQ(field(a, "volumeName"), JSON("Backup A"));
  EXPECT_EQ(field(a, "mount"), JSON(driveA));
  EXPECT_EQ(field(a, "eligible"), JSON(true));
  EXPECT_EQ(field(a, "problems"), JSON::array());
  EXPECT_EQ(field(a, "trusted"), JSON(false));
  EXPECT_EQ(field(a, "library"), JSON());
  // The sizes depend on the disk the test runs on, so their type is checked and not their value.
  EXPECT_TRUE(a.get("total") && a.get("total")->isInt());
  EXPECT_TRUE(a.get("free") && a.get("free")->isInt());
  EXPECT_EQ(a.get("role"), nullptr);
  // Compared as a whole, so a surplus key fails too: an ineligible drive is listed without "total"
  // and "free".
  EXPECT_EQ(b, JSON::object({{"uuid", uuidB},
                             {"volumeName", "Plain"},
                             {"mount", driveB},
                             {"connected", true},
                             {"eligible", false},
                             {"problems", JSON::array({notEncrypted})},
                             {"trusted", false},
                             {"library", nullptr}}));

  EXPECT_EQ(refused({"trust", "--uuid", uuidB, "--name", "Plain"}),
            "This drive cannot be trusted: " + notEncrypted);
  // The refusal must come before anything is written, on either the state side or the drive.
  EXPECT_FALSE(exists(state + "/settings.json"));
  EXPECT_FALSE(exists(driveB + "/Halvorn Backup"));

  // The first drive becomes primary whatever role was asked for.
  EXPECT_EQ(ok({"trust", "--uuid", "0d1a5c2e-7b44-4f1e-9c3a-2b8e6f1d9a01", "--name", " Office ",
                "--role", "additional"}),
            JSON::object({{"trusted", uuidA}, {"drives", 1}}));
  // The request gave the UUID in lower case and the name as " Office "; the answer has the UUID as
  // the volume spells it, and the saved name is trimmed.
  const JSON trusted = entry(0);
  EXPECT_EQ(field(trusted, "name"), JSON("Office"));
  EXPECT_EQ(field(trusted, "role"), JSON("primary"));
  EXPECT_TRUE(trusted.get("added")->number().has_value());
  const JSON marker = JSON::parse(readFile(driveA + "/Halvorn Backup/.trust-marker"));
  ASSERT_TRUE(field(marker, "marker").isString()) << marker.line();
  // The drive holds the token and the settings hold its SHA-256, which is how a later run can tell
  // this drive from another with the same UUID.
  EXPECT_EQ(field(trusted, "markerSHA256"), JSON(SHA256Hex::of(*marker.getString("marker"))));
  EXPECT_EQ(fileMode(driveA + "/Halvorn Backup"), 0700);
  EXPECT_EQ(fileMode(driveA + "/Halvorn Backup/.trust-marker"), 0600);
  EXPECT_EQ(fileMode(state + "/settings.json"), 0600);

  const JSON row = item(rows(), 0);
  EXPECT_EQ(field(row, "trusted"), JSON(true));
  EXPECT_EQ(field(row, "name"), JSON("Office"));
  EXPECT_EQ(field(row, "role"), JSON("primary"));
  EXPECT_EQ(field(row, "marked"), JSON(true));
  EXPECT_EQ(field(row, "markerOK"), JSON(true));

  // The only trusted drive cannot be removed; nothing changes.
  const std::string before = readFile(state + "/settings.json");
  EXPECT_EQ(refused({"untrust", "--uuid", uuidA}),
            "You need at least one trusted drive; add another before removing this one");
  EXPECT_EQ(readFile(state + "/settings.json"), before);
  EXPECT_EQ(refused({"trust", "--uuid", uuidA, "--name", "Again"}),
            "This drive is already trusted");
  EXPECT_EQ(readFile(state + "/settings.json"), before);
}

TEST_F(DrivesEndToEnd, ASecondDriveTakesOverAndGivesBackThePrimaryRole) {
  // Drive B has to count as encrypted before it can be trusted at all.
  writeVolumes(true);
  ok({"trust", "--uuid", uuidA, "--name", "Office"});
  EXPECT_EQ(ok({"trust", "--uuid=" + uuidB, "--name=Home", "--role=primary"}),
            JSON::object({{"trusted", uuidB}, {"drives", 2}}));
  // Trusting B as primary demotes A, so one primary remains.
  EXPECT_EQ(field(entry(0), "role"), JSON("secondary"));
  EXPECT_EQ(field(entry(1), "role"), JSON("primary"));

  EXPECT_EQ(refused({"set-role", "--uuid", uuidA, "--role", "main"}), "Unknown role");
  // The answer repeats the UUID as it was typed, here in lower case, unlike the answer of trust.
  EXPECT_EQ(ok({"set-role", "--uuid", Text::lower(uuidA), "--role", "primary"}),
            JSON::object({{"uuid", Text::lower(uuidA)}, {"role", "primary"}}));
  EXPECT_EQ(field(entry(0), "role"), JSON("primary"));
  EXPECT_EQ(field(entry(1), "role"), JSON("secondary"));

  EXPECT_EQ(ok({"untrust", "--uuid", uuidA}), JSON::object({{"untrusted", uuidA}, {"drives", 1}}));
  // With A's entry gone B moves from index 1 to 0, and it is promoted from secondary because the
  // primary was removed.
  EXPECT_EQ(field(entry(0), "uuid"), JSON(uuidB));
  EXPECT_EQ(field(entry(0), "role"), JSON("primary"));
  EXPECT_TRUE(exists(driveA + "/Halvorn Backup/.trust-marker"));  // the drive is left as it is
  // One trusted drive is left, yet the answer is not the one about needing at least one: an
  // unknown drive is reported first.
  EXPECT_EQ(refused({"untrust", "--uuid", uuidA}), "That drive is not trusted");

  // Unplugged, the trusted drive is listed after the connected ones.
  ASSERT_EQ(std::rename(driveB.c_str(), (home / "drives/away").c_str()), 0);
  // The volumes file still lists B; its missing mount folder is what makes it count as
  // disconnected.
  const JSON list = rows();
  ASSERT_EQ(count(list), 2u) << list.line();
  // This is A, connected but no longer trusted, although its marker file is still there.
  EXPECT_EQ(field(item(list, 0), "trusted"), JSON(false));
  EXPECT_EQ(item(list, 1), JSON::object({{"uuid", uuidB},
                                         {"name", "Home"},
                                         {"role", "primary"},
                                         {"trusted", true},
                                         {"connected", false}}));
}

TEST_F(DrivesEndToEnd, MarkGivesADriveTrustedByAnEarlierVersionItsMarker) {
  makeDirs(state);
  // The older layout: a single "drive" object without a marker hash, in place of the "drives"
  // list.
  writeFile(state + "/settings.json",
            JSON::object({{"sources", JSON::array()},
                          {"drive", JSON::object({{"uuid", uuidA}, {"name", "Old"}})}})
                .pretty(),
            0600);
  const JSON row = item(rows(), 0);
  EXPECT_EQ(field(row, "marked"), JSON(false));
  // With no marker recorded there is nothing to compare, so the key is absent and not false.
  EXPECT_EQ(row.get("markerOK"), nullptr);

  // Created before mark runs, so that mark finds a folder to take over.
  makeDirs(driveA + "/Larkspan 2.0/Points");
  EXPECT_EQ(ok({"mark", "--uuid", Text::lower(uuidA)}),
            JSON::object({{"marked", Text::lower(uuidA)}}));
  // Marking also rewrites the settings to the list layout, keeping the old name.
  EXPECT_EQ(settings().get("drive"), nullptr);
  EXPECT_EQ(field(entry(0), "name"), JSON("Old"));
  EXPECT_TRUE(exists(driveA + "/Halvorn Backup/Points"));  // the former edition's folder is adopted
  EXPECT_FALSE(exists(driveA + "/Larkspan 2.0"));
  EXPECT_EQ(field(item(rows(), 0), "markerOK"), JSON(true));
  EXPECT_EQ(refused({"mark", "--uuid", uuidA}), "This drive already has a trust marker");
  // B is unencrypted as well, but being untrusted is reported first.
  EXPECT_EQ(refused({"mark", "--uuid", uuidB}), "That drive is not trusted");

  // A look-alike drive: the same UUID, another token in the marker.
  writeFile(driveA + "/Halvorn Backup/.trust-marker",
            JSON::object({{"marker", std::string(64, 'a')}}).pretty());
  // The file is well formed, but the hash of its token differs from the saved one.
  EXPECT_EQ(field(item(rows(), 0), "markerOK"), JSON(false));
}

TEST_F(DrivesEndToEnd, MarkRefusesADriveThatIsNotConnectedOrUnusable) {
  makeDirs(state);
  // Both drives are entered as trusted, so mark gets past that check and reaches the state of the
  // drive itself.
  writeFile(state + "/settings.json",
            JSON::object({{"drives", JSON::array({JSON::object({{"uuid", uuidA}}),
                                                  JSON::object({{"uuid", uuidB}})})}})
                .pretty(),
            0600);
  const std::string before = readFile(state + "/settings.json");
  EXPECT_EQ(refused({"mark", "--uuid", uuidB}), "This drive is " + notEncrypted);
  // Moving the mount folder away stands in for unplugging A.
  ASSERT_EQ(std::rename(driveA.c_str(), (home / "drives/away").c_str()), 0);
  EXPECT_EQ(refused({"mark", "--uuid", uuidA}), "That drive is not connected");
  // Neither refusal may touch the settings, not even to add a marker hash.
  EXPECT_EQ(readFile(state + "/settings.json"), before);
}

}  // namespace
