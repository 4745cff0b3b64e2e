// The recovery-point actions "points", "plan-prune" and "prune", driven
// through halvorn-engine-sim with a simulated drive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "foundation/fd.h"
#include "foundation/sha256_hex.h"
#include "test_support.h"

namespace {

const std::string uuid = "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01";
const std::string lowerCaseUuid = "0d1a5c2e-7b44-4f1e-9c3a-2b8e6f1d9a01";

// A private home and state folder, one simulated trusted drive "Backup A"
// and a library on it with points A, B and C (current); C carries B's item.
class RetentionActions : public ::testing::Test {
 protected:
  // Prune has something to choose here: A stands alone, while C, the current point, also needs B's
  // data. With one point to keep, C stays, B stays because C carries it, and A is free to go.
  void SetUp() override {
    makeDirs(mount, 0700);
    makeDirs(state, 0700);
    writeFile(volumesFile,
              JSON::object({{"volumes", JSON::array({JSON::object({{"uuid", uuid},
                                                                   {"name", "Backup A"},
                                                                   {"mount", mount},
                                                                   {"device", "disk4s1"},
                                                                   {"internal", false},
                                                                   {"encrypted", true},
                                                                   {"writable", true}})})}})
                  .line());
    trustDrive(JSON());
    point("A", {});
    point("B", {});
    point("C", {"B"});
    writeFile(library + "/CURRENT.json", JSON::object({{"runID", "C"}}).line());
  }

  // Rewrites the settings with this one drive. A null digest leaves markerSHA256 out, and the
  // engine then accepts the drive without a marker file; with a digest the drive must hold the
  // matching token.
  void trustDrive(const JSON& markerDigest) {
    JSON entry = JSON::object({{"uuid", uuid}, {"name", "Backup A"}, {"role", "primary"}});
    if (!markerDigest.isNull()) entry.set("markerSHA256", markerDigest);
    writeFile(state + "/settings.json",
              JSON::object({{"drives", JSON::array({entry})}, {"sources", JSON::array()}}).pretty(),
              0600);
  }

  // Writes one point: 5000 bytes of its own data and a manifest. For each carried id the manifest
  // gets a component whose path lies in the older point's folder, so point("C", {"B"}) adds from-B
  // with Points/B/item/data. This is a reference, not a copy, and it is what ties C to B.
  void point(const std::string& id, const std::vector<std::string>& carries) {
    makeDirs(library + "/Points/" + id + "/item", 0700);
    writeFile(library + "/Points/" + id + "/item/data", std::string(5000, 'x'));
    JSON components = JSON::object(
        {{"own", JSON::object({{"kind", "file"}, {"path", "Points/" + id + "/item/data"}})}});
    for (const auto& older : carries)
      components.set("from-" + older,
                     JSON::object({{"kind", "file"}, {"path", "Points/" + older + "/item/data"}}));
    // The three manifests share one created value, so the time in them cannot tell the points
    // apart; the ids can.
    writeFile(
        library + "/Points/" + id + "/manifest.json",
        JSON::object(
            {{"version", 2}, {"runID", id}, {"created", 1700000000.5}, {"components", components}})
            .pretty());
  }

  ProcessResult engine(std::vector<std::string> args) {
    args.insert(args.begin(), HALVORN_ENGINE_SIM);
    args.insert(args.end(), {"--state", state});
    return runProcess(args, {{"HOME", home.path()}, {"HALVORN_SIMULATED_VOLUMES", volumesFile}});
  }

  bool pointExists(const std::string& id) { return exists(library + "/Points/" + id); }

  TempDir home;
  // Order matters below: state and mount are built from work, and library from mount, so each must
  // be declared after what it uses.
  TempDir work;
  std::string state = work / "state";
  std::string mount = work / "drives/a";
  std::string library = mount + "/Halvorn Backup";
  std::string volumesFile = work / "volumes.json";
};

TEST_F(RetentionActions, PlanShowsWhatPruneRemoves) {
  const ProcessResult points = engine({"points"});
  ASSERT_EQ(points.status, 0) << points.out << points.err;
  const JSON summary = points.answer();
  EXPECT_EQ(*summary.get("ok"), JSON(true));
  EXPECT_EQ(*summary.get("drive"), JSON("Backup A"));
  EXPECT_EQ(*summary.get("current"), JSON("C"));
  EXPECT_EQ(summary.get("points")->arrayValue()->size(), 3u);

  const ProcessResult planned = engine({"plan-prune", "--keep", "1"});
  ASSERT_EQ(planned.status, 0) << planned.out << planned.err;
  const JSON plan = planned.answer();
  EXPECT_EQ(*plan.get("remove"), JSON::array({"A"}));
  // B is in neither list: it is not kept for its own sake, yet pruning must leave it because C
  // refers to its data.
  EXPECT_EQ(*plan.get("kept"), JSON::array({"C"}));
  EXPECT_EQ(*plan.get("drive"), JSON("Backup A"));
  ASSERT_TRUE(plan.get("token")->isString());
  EXPECT_TRUE(pointExists("A"));

  // A fresh home: the per-user folder that holds "global.lock" does not exist yet.
  const ProcessResult pruned =
      engine({"prune", "--keep=1", "--token", *plan.get("token")->string(), "--uuid", uuid});
  // Prune takes the --keep=1 spelling where the plan took two arguments, and the token from the
  // plan still fits.
  ASSERT_EQ(pruned.status, 0) << pruned.out << pruned.err;
  EXPECT_EQ(pruned.out.substr(0, pruned.out.find('\n')),
            "{\"progress\":\"Removing recovery point A\"}");
  const JSON answer = pruned.answer();
  EXPECT_EQ(*answer.get("removed"), JSON::array({"A"}));
  EXPECT_EQ(*answer.get("freed"), *plan.get("freed"));
  EXPECT_EQ(*answer.get("drive"), JSON("Backup A"));
  EXPECT_FALSE(pointExists("A"));
  EXPECT_TRUE(pointExists("B"));
  EXPECT_TRUE(pointExists("C"));
}

TEST_F(RetentionActions, WrongTokenOrHeldLockRemovesNothing) {
  const std::string token = *engine({"plan-prune", "--keep", "1"}).answer().get("token")->string();

  const ProcessResult wrong = engine({"prune", "--keep", "1", "--token", "0000000000000000"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out,
            "{\"error\":\"The plan changed or was not confirmed; run plan-prune again and confirm "
            "it\",\"ok\":false}\n");

  // The token belongs to the plan with keep 1, so it does not confirm a prune with another keep
  // value.
  const ProcessResult otherKeep = engine({"prune", "--keep", "2", "--token", token});
  EXPECT_EQ(otherKeep.status, 2);

  // Another engine operation holds the lock in the user's data folder.
  makeDirs(home / ".local/share/Halvorn Backup", 0700);
  const std::string lockPath = home / ".local/share/Halvorn Backup/global.lock";
  // O_CREAT makes the file but not its folder, which is why makeDirs comes first. The flock
  // belongs to this open descriptor, so lock must live until the busy prune has run; LOCK_NB makes
  // the test fail instead of hang if the lock is taken.
  UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(lock);
  ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
  // The token is the right one, so the held lock is the sole reason for the refusal.
  const ProcessResult busy = engine({"prune", "--keep", "1", "--token", token});
  EXPECT_EQ(busy.status, 2);
  EXPECT_EQ(busy.out, "{\"error\":\"A backup or another operation is running\",\"ok\":false}\n");
  EXPECT_TRUE(pointExists("A"));
  // The summary and the plan take no lock.
  EXPECT_EQ(engine({"plan-prune", "--keep", "1"}).status, 0);
}

// One damaged manifest fails the whole list; the answer names it.
TEST_F(RetentionActions, ATruncatedManifestIsNamedInTheAnswer) {
  const std::string manifest = library + "/Points/B/manifest.json";
  const std::string whole = readFile(manifest);
  writeFile(manifest, whole.substr(0, whole.size() / 2));
  for (const std::vector<std::string>& action :
       {std::vector<std::string>{"points"},
        std::vector<std::string>{"plan-prune", "--keep", "1"}}) {
    const ProcessResult result = engine(action);
    EXPECT_EQ(result.status, 1) << action[0];
    const JSON answer = result.answer();
    ASSERT_TRUE(answer.getString("error")) << result.out;
    const std::string error = *answer.getString("error");
    // The text between this prefix and the file name comes from the parser, so the test checks
    // both ends and leaves the middle open.
    EXPECT_EQ(error.rfind("Unexpected problem (FormatError): The data is not valid JSON: ", 0), 0u)
        << error;
    const std::string tail = " in " + manifest;
    // The size is tested first, because the unsigned subtraction in compare would wrap around for
    // a shorter error.
    EXPECT_TRUE(error.size() > tail.size() &&
                error.compare(error.size() - tail.size(), tail.size(), tail) == 0)
        << error;
  }
}

TEST_F(RetentionActions, NamedDriveMustBeTrustedAndCarryItsMarker) {
  const ProcessResult unknown =
      engine({"points", "--uuid", "11111111-2222-3333-4444-555555555555"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(*unknown.answer().get("error"), JSON("That drive is not trusted"));

  // The entry records a marker digest the drive does not hold: a look-alike.
  trustDrive(SHA256Hex::of("the real drive's token"));
  const std::string lookAlike =
      "This drive has the right ID but not its trust marker; it may be a different drive. Nothing "
      "was written to it";
  for (const auto& action : {"points", "plan-prune", "prune"}) {
    SCOPED_TRACE(action);
    // Lower case still finds the entry; otherwise the error would be that the drive is not
    // trusted. The token x is wrong too, yet the marker error comes back, so prune checks the
    // drive before the token.
    const ProcessResult refused =
        engine({action, "--uuid", lowerCaseUuid, "--keep", "1", "--token", "x"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(*refused.answer().get("error"), JSON(lookAlike));
  }
  EXPECT_TRUE(pointExists("A"));

  // The SHA-256 of this token is the digest recorded above, so the same drive is now accepted.
  writeFile(library + "/.trust-marker",
            JSON::object({{"marker", "the real drive's token"}}).pretty(), 0600);
  const ProcessResult accepted = engine({"points", "--uuid", uuid});
  EXPECT_EQ(accepted.status, 0) << accepted.out;
}

}  // namespace
