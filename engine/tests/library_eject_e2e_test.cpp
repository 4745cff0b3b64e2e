// The library copy and ejection through halvorn-engine-sim, whose drives are
// folders described by a volumes file.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "foundation/json.h"
#include "foundation/sha256_hex.h"
#include "foundation/subprocess.h"
#include "sim_drive.h"
#include "test_support.h"

namespace {

constexpr const char* uuidA = "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01";
constexpr const char* uuidB = "6B2F0C11-3D5E-4A77-8F90-1C2D3E4F5A6B";

JSON volume(const std::string& uuid, const std::string& mount, const std::string& device,
            JSON eject = JSON()) {
  JSON v = JSON::object({{"uuid", uuid},
                         {"name", "Backup"},
                         {"mount", mount},
                         {"device", device},
                         {"internal", false},
                         {"encrypted", true},
                         {"writable", true}});
  if (!eject.isNull()) v.set("eject", eject);
  return v;
}

// Gives each test a temporary tree with a home, a state folder and two drive folders, where drive
// A holds a small library and drive B is empty. SetUp leaves the volumes file out, so a test calls
// writeVolumes before engine; otherwise HALVORN_SIMULATED_VOLUMES names a file that does not
// exist.
class LibraryEjectEndToEnd : public ::testing::Test {
 protected:
  // Must stay the first member: members are initialised in declaration order, and the paths below
  // are built from it.
  TempDir root;
  std::string home = root / "home";
  std::string state = root / "state";
  std::string driveA = root / "Backup A";
  std::string driveB = root / "Backup B";
  std::string volumesFile = root / "volumes.json";

  void SetUp() override {
    makeDirs(home);
    makeDirs(state);
    // The library tree has three folders (Halvorn Backup, Points and the point) and, with the
    // files written below, three files. The copy test expects exactly this as 6 entries and 3
    // files, so an addition here changes that answer.
    makeDirs(driveA + "/Halvorn Backup/Points/20250301-091502");
    makeDirs(driveB);
    writeFile(driveA + "/Halvorn Backup/CURRENT.json", "{\"runID\": \"20250301-091502\"}\n", 0600);
    writeFile(driveA + "/Halvorn Backup/Points/20250301-091502/manifest.json", "{}\n", 0600);
    // Drive A is trusted and carries its trust marker.
    const std::string token = std::string(64, '7');
    // The drive carries the token in plain form while the settings keep its SHA-256, so the two
    // must come from the same string for drive A to be accepted.
    writeFile(driveA + "/Halvorn Backup/.trust-marker", JSON::object({{"marker", token}}).pretty(),
              0600);
    writeFile(state + "/settings.json",
              JSON::object({{"drives",
                             JSON::array({JSON::object({{"uuid", uuidA},
                                                        {"name", "Backup A"},
                                                        {"role", "primary"},
                                                        {"markerSHA256", SHA256Hex::of(token)}})})},
                            {"sources", JSON::array()}})
                  .pretty(),
              0600);
  }

  void writeVolumes(const JSON& volumes) {
    writeFile(volumesFile, JSON::object({{"volumes", volumes}}).pretty());
  }

  // Runs the simulator to its end and returns status and output. The program path goes in front
  // and the folders go behind, so a test passes just the action and its options. HOME points into
  // the temporary tree, which keeps the global lock and the user data away from the real home.
  ProcessResult engine(std::vector<std::string> args) {
    args.insert(args.begin(), HALVORN_ENGINE_SIM);
    args.insert(args.end(), {"--state", state, "--config", root / "no-config.json"});
    return runProcess(args, {{"HOME", home}, {"HALVORN_SIMULATED_VOLUMES", volumesFile}});
  }
};

TEST_F(LibraryEjectEndToEnd, CopiesTheLibraryToANewDriveWithProgressLines) {
  writeVolumes(JSON::array({volume(uuidA, driveA, "disk4s1"), volume(uuidB, driveB, "disk5s1")}));
  const auto result = engine({"copy-library", "--source-uuid", uuidA, "--dest-uuid", uuidB});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out,
            "{\"progress\":\"Copying Halvorn Backup\"}\n"
            "{\"progress\":\"Checking every file\"}\n"
            "{\"copied\":[\"Halvorn Backup\"],\"entries\":6,\"files\":3,\"ok\":true}\n");
  EXPECT_EQ(readFile(driveB + "/Halvorn Backup/CURRENT.json"),
            "{\"runID\": \"20250301-091502\"}\n");
  // The lock lives in the user's data folder whatever the state folder is.
  EXPECT_TRUE(exists(home + "/.local/share/Halvorn Backup/global.lock"));

  // A second copy finds the names taken.
  const auto again = engine({"copy-library", "--source-uuid", uuidA, "--dest-uuid", uuidB});
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.answer().line(),
            "{\"error\":\"The new drive already has Halvorn Backup; nothing was copied\","
            "\"ok\":false}");
}

TEST_F(LibraryEjectEndToEnd, ACopyRemovesWhatKilledCopiesLeftOnTheNewDriveFirst) {
  writeVolumes(JSON::array({volume(uuidA, driveA, "disk4s1"), volume(uuidB, driveB, "disk5s1")}));
  // Two leftovers with different suffixes, so the cleanup has to go by the prefix and cannot stop
  // after the first one.
  for (const char* killed : {".pending-library-0123456789", ".pending-library-abcdef0123"}) {
    makeDirs(driveB + "/" + killed + "/Halvorn Backup/Points/20250301-091502");
    writeFile(driveB + "/" + killed + "/Halvorn Backup/Points/20250301-091502/manifest.json", "{}");
  }
  // Without the leading dot this is an ordinary folder on the drive, and the cleanup has to leave
  // it alone.
  makeDirs(driveB + "/pending-library-notes");
  const auto result = engine({"copy-library", "--source-uuid", uuidA, "--dest-uuid", uuidB});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(names(driveB), (std::vector<std::string>{"Halvorn Backup", "pending-library-notes"}));
}

// A copy that cannot be made or checked says which file stopped it and why:
// a named pipe left in an old point (the user must find it to take it out),
// and a new drive too small for the library (the copy tool's own words).
TEST_F(LibraryEjectEndToEnd, AStoppedCopyNamesTheFileAndTheCause) {
  writeVolumes(JSON::array({volume(uuidA, driveA, "disk4s1"), volume(uuidB, driveB, "disk5s1")}));
  const std::string point = driveA + "/Halvorn Backup/Points/20250301-091502";
  ASSERT_EQ(::mkfifo((point + "/left over").c_str(), 0600), 0);
  const auto piped = engine({"copy-library", "--source-uuid", uuidA, "--dest-uuid", uuidB});
  EXPECT_EQ(piped.status, 2);
  EXPECT_EQ(text(piped.answer(), "error"),
            "Unsupported special file in backup library: " + point + "/left over (FIFO)");
  ASSERT_EQ(::unlink((point + "/left over").c_str()), 0);

  removeTree(driveB);
  makeDirs(driveB);
  if (!runningAsRoot()) GTEST_SKIP() << "mounting a small tmpfs as the new drive needs root";
  if (::mount("tmpfs", driveB.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
  // The file has 256 * 1024 = 262144 bytes, four times the 65536 bytes of the tmpfs, so the copy
  // must run out of space. It goes to drive A, outside the small mount.
  writeFile(point + "/big.bin", std::string(256 * 1024, 'x'));
  const auto full = engine({"copy-library", "--source-uuid", uuidA, "--dest-uuid", uuidB});
  ::umount2(driveB.c_str(), MNT_DETACH);
  EXPECT_EQ(full.status, 2);
  const std::string error = text(full.answer(), "error");
  const std::string cause =
      "Copying Halvorn Backup failed (exit 1): halvorn-tree-copy: [Errno 28] No space left on "
      "device: '" +
      driveB + "/.pending-library-";
  // rfind with position 0 tests for a prefix: it can match at the start or not at all. The message
  // goes on with the suffix of the pending folder, which the test cannot know beforehand.
  EXPECT_EQ(error.rfind(cause, 0), 0u) << error;
}

// The app quits while a copy goes on: the pipe of its answer has no reader
// any more. The copy goes on to its end all the same.
TEST_F(LibraryEjectEndToEnd, AClosedAnswerPipeNeverStopsACopyHalfWay) {
  writeVolumes(JSON::array({volume(uuidA, driveA, "disk4s1"), volume(uuidB, driveB, "disk5s1")}));
  Subprocess::Pipe answer = Subprocess::pipe();
  // Closed before the start, so the copy has no reader from its very first progress line. Writing
  // to such a pipe raises SIGPIPE or fails with EPIPE, and either could end the program early.
  answer.reading.reset();
  Subprocess::Setup setup;
  setup.arguments = {HALVORN_ENGINE_SIM, "copy-library",
                     "--source-uuid",    uuidA,
                     "--dest-uuid",      uuidB,
                     "--state",          state,
                     "--config",         root / "no-config.json"};
  setup.environment = {"HOME=" + home, "HALVORN_SIMULATED_VOLUMES=" + volumesFile};
  // get lends the descriptor without giving up ownership, so answer.writing has to stay open until
  // start has returned.
  setup.output = answer.writing.get();
  Subprocess copy = Subprocess::start(setup);
  answer.writing.reset();
  EXPECT_EQ(copy.wait(), 0);
  EXPECT_EQ(readFile(driveB + "/Halvorn Backup/CURRENT.json"),
            "{\"runID\": \"20250301-091502\"}\n");
}

TEST_F(LibraryEjectEndToEnd, LookAlikeSourceWithoutItsMarkerIsNeverCopied) {
  // The settings still hold the digest of the token, so drive A now matches by UUID alone.
  removeTree(driveA + "/Halvorn Backup/.trust-marker");
  writeVolumes(JSON::array({volume(uuidA, driveA, "disk4s1"), volume(uuidB, driveB, "disk5s1")}));
  const auto result = engine({"copy-library", "--source-uuid", uuidA, "--dest-uuid", uuidB});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(*result.answer().getString("error"),
            "This drive has the right ID but not its trust marker; it may be a different drive. "
            "Nothing was written to it");
  EXPECT_FALSE(exists(driveB + "/Halvorn Backup"));
}

TEST_F(LibraryEjectEndToEnd, EjectRetriesAFailureThenUnmountsTheDrive) {
  // One failure makes attempt 1 of 3 exit with 1 and print Volume busy; attempt 2 then succeeds,
  // so the output below shows two attempts.
  writeVolumes(JSON::array({volume(uuidA, driveA, "disk4s1",
                                   JSON::object({{"failures", 1}, {"output", "Volume busy"}}))}));
  const auto result = engine({"eject"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out,
            "Ejection requested.\nEjection attempt 1/3\ndiskutil exit code: 1\nVolume busy\n"
            "Ejection attempt 2/3\ndiskutil exit code: 0\nDisk disk4s1 ejected\n"
            "Recovery drive ejected. Safe to unplug.\n");
  // Unmounted: the folder moved aside, the volume still in the file; the
  // drive is not connected until the folder is renamed back.
  const auto connected = [&] {
    // Asks the engine afresh at each call. row points into answer, which ends with the call, so
    // the value is returned as a copy; a list without exactly one row gives a null JSON instead of
    // true or false.
    const JSON answer = engine({"drives"}).answer();
    const JSON* drives = answer.get("drives");
    const JSON* row = drives && drives->isArray() && drives->arrayValue()->size() == 1
                          ? &drives->arrayValue()->front()
                          : nullptr;
    return row && row->get("connected") ? *row->get("connected") : JSON();
  };
  EXPECT_FALSE(exists(driveA));
  EXPECT_TRUE(exists(driveA + ".ejected"));
  EXPECT_EQ(JSON::parse(readFile(volumesFile)).get("volumes")->arrayValue()->size(), 1u);
  EXPECT_EQ(connected(), JSON(false));
  ASSERT_EQ(::rename((driveA + ".ejected").c_str(), driveA.c_str()), 0);
  EXPECT_EQ(connected(), JSON(true));
  EXPECT_EQ(fileMode(state + "/ejection.log"), 0600);
  // The time before the offset changes from run to run, so the search starts at its fixed end, the
  // UTC offset +00:00.
  EXPECT_NE(
      readFile(state + "/ejection.log").find("+00:00 Recovery drive ejected. Safe to unplug.\n"),
      std::string::npos);
}

TEST_F(LibraryEjectEndToEnd, EjectWithAUuidEjectsThatDriveWhenTwoAreConnected) {
  JSON settings = JSON::parse(readFile(state + "/settings.json"));
  // A copy, because get returns a pointer into settings and the enlarged list is stored back
  // below. The added entry has no markerSHA256, and drive B holds no marker file either.
  JSON drives = *settings.get("drives");
  drives.push(JSON::object({{"uuid", uuidB}, {"name", "Backup B"}, {"role", "secondary"}}));
  settings.set("drives", drives);
  writeFile(state + "/settings.json", settings.pretty(), 0600);
  writeVolumes(JSON::array({volume(uuidA, driveA, "disk4s1"), volume(uuidB, driveB, "disk5s1")}));

  const auto lastLine = [](const std::string& out) {
    // Drops the closing newline, then takes the text after the last newline that is left. With a
    // single line rfind gives npos, and npos + 1 wraps to 0, which takes it whole.
    const std::string text = out.substr(0, out.size() - 1);
    return text.substr(text.rfind('\n') + 1);
  };
  const auto plain = engine({"eject"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(lastLine(plain.out),
            "Ejection failed: More than one trusted drive is connected; connect one "
            "at a time");
  const auto stranger = engine({"eject", "--uuid", "11111111-2222-3333-4444-555555555555"});
  EXPECT_EQ(stranger.status, 1);
  EXPECT_EQ(lastLine(stranger.out), "Ejection failed: That drive is not trusted");
  EXPECT_TRUE(exists(driveA));
  EXPECT_TRUE(exists(driveB));

  // UUIDs compare upper-cased, as "trust" takes them.
  std::string lowerB = uuidB;
  // tolower is undefined for negative values other than EOF, hence the step through unsigned char.
  for (char& c : lowerB) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto named = engine({"eject", "--uuid", lowerB});
  ASSERT_EQ(named.status, 0) << named.out << named.err;
  EXPECT_EQ(lastLine(named.out), "Recovery drive ejected. Safe to unplug.");
  EXPECT_TRUE(exists(driveB + ".ejected"));
  EXPECT_TRUE(exists(driveA));
}

// Three failures and their reasons are covered by the unit tests; each retry
// here would pause for the real 3 seconds.
TEST_F(LibraryEjectEndToEnd, EjectTimeOutEndsWithItsReason) {
  writeVolumes(JSON::array({volume(uuidA, driveA, "disk4s1", JSON::object({{"timeout", true}}))}));
  const auto result = engine({"eject"});
  EXPECT_EQ(result.status, 1);
  // The output ends after attempt 1/3: a timeout is final and is not retried, unlike the failure
  // with an exit code in the retry test.
  EXPECT_EQ(result.out,
            "Ejection requested.\nEjection attempt 1/3\n"
            "Ejection failed: Command '['/usr/sbin/diskutil', 'eject', 'disk4s1']' "
            "timed out after 90 seconds\n");
  EXPECT_EQ(JSON::parse(readFile(volumesFile)).get("volumes")->arrayValue()->size(), 1u);
}

}  // namespace
