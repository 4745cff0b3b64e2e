/*
 * Checks how a drive is judged, approved, read from the configuration and finally selected, using
 * fake volumes in place of real ones. Small helpers turn each outcome, whether a result or an
 * expected exception, into one text, so tables of cases can compare successes and refusals alike.
 * Tests of single functions come first; the selection tests then run the whole path from
 * configuration through approval, marker check and folder adoption on directories made by the
 * shared fixture. Several of those tests change volumes or folders between checks, so their steps
 * depend on order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "drives_test_fixture.h"
#include "foundation/errors.h"
#include "foundation/platform/platform_text.h"

namespace {

// Starts from a volume without problems and changes one fact, so the text returned can only come
// from that change.
std::vector<std::string> problemsOf(std::function<void(VolumeInfo&)> change) {
  VolumeInfo v = goodVolume(uuidA, "A", "/media/a");
  change(v);
  return Drives::problems(v);
}

TEST(DriveProblems, EachFactItsTextInOrder) {
  using P = std::vector<std::string>;
  EXPECT_EQ(problemsOf([](VolumeInfo&) {}), P{});
  EXPECT_EQ(problemsOf([](VolumeInfo& v) { v.internalDisk = true; }), P{"not an external drive"});
  EXPECT_EQ(problemsOf([](VolumeInfo& v) { v.internalDisk.reset(); }), P{"not an external drive"});
  EXPECT_EQ(problemsOf([](VolumeInfo& v) { v.fileVault = false; }),
            P{PlatformText::host.driveNotEncrypted});
  EXPECT_EQ(problemsOf([](VolumeInfo& v) { v.locked = true; }), P{"locked (unlock it first)"});
  EXPECT_EQ(problemsOf([](VolumeInfo& v) { v.writable = false; }), P{"read-only"});
  EXPECT_EQ(problemsOf([](VolumeInfo& v) { v.mount = ""; }), P{"not mounted"});
  EXPECT_EQ(problemsOf([](VolumeInfo& v) { v.uuid.reset(); }), P{"has no volume ID"});
  // Only two facts are set; the other four problems come from the defaults of VolumeInfo, so
  // changing a default breaks this check. The expected list also fixes the order of the texts.
  VolumeInfo worst;
  worst.internalDisk = true;
  worst.locked = true;
  EXPECT_EQ(Drives::problems(worst),
            (P{"not an external drive", PlatformText::host.driveNotEncrypted,
               "locked (unlock it first)", "read-only", "not mounted", "has no volume ID"}));
}

// The "mount " prefix keeps a returned path apart from an error message. Only Disconnected is
// caught, so an exception of an unrelated type fails the test.
std::string approval(FakeVolumes& volumes, const JSON& entry) {
  try {
    return "mount " + Drives::approvedMount(entry, volumes);
  } catch (const Disconnected& e) {
    return e.message;
  }
}

TEST(ApprovedMount, AcceptsOnlyAConnectedUsableVolumeOfThatUuid) {
  const std::string notMounted = "Approved drive is not mounted";
  const std::string unusable = "Approved drive must be external, unlocked, encrypted and writable";
  struct Case {
    const char* what;
    std::function<void(VolumeInfo&)> change;
    std::string expected;
  } cases[] = {
      {"usable", [](VolumeInfo&) {}, "mount /media/a"},
      {"internal flag not reported", [](VolumeInfo& v) { v.internalDisk.reset(); },
       "mount /media/a"},
      {"internal", [](VolumeInfo& v) { v.internalDisk = true; }, unusable},
      {"unencrypted", [](VolumeInfo& v) { v.fileVault = false; }, unusable},
      {"locked", [](VolumeInfo& v) { v.locked = true; }, unusable},
      {"read-only", [](VolumeInfo& v) { v.writable = false; }, unusable},
      {"no mount", [](VolumeInfo& v) { v.mount.reset(); }, notMounted},
      {"empty mount", [](VolumeInfo& v) { v.mount = ""; }, notMounted},
  };
  for (const Case& c : cases) {
    FakeVolumes volumes;
    volumes.volumes.push_back(goodVolume(uuidA, "A", "/media/a"));
    // The change is made to the stored volume and leaves its UUID alone, so each case gets past
    // identification and tests the later checks.
    c.change(volumes.volumes.back());
    EXPECT_EQ(approval(volumes, JSON::object({{"uuid", uuidA}})), c.expected) << c.what;
  }
}

TEST(ApprovedMount, IdentifiesTheVolumeByUuid) {
  FakeVolumes volumes;
  volumes.volumes.push_back(goodVolume(uuidA, "A", "/media/a"));
  // The entry is lower-cased while the volume keeps its own spelling, so this passes only because
  // both sides are compared through uuidKey.
  EXPECT_EQ(approval(volumes, JSON::object({{"uuid", Text::lower(uuidA)}})), "mount /media/a");
  EXPECT_EQ(approval(volumes, JSON::object({{"uuid", uuidB}})), "Unable to identify the volume");
  // A number is not a text, so uuidOf gives the empty text and no volume is looked up.
  EXPECT_EQ(approval(volumes, JSON::object({{"uuid", 7}})), "Unable to identify the volume");
  // The platform answers for a path on another volume: not this drive.
  EXPECT_EQ(approval(volumes, JSON::object({{"uuid", "/media/a"}})),
            "Approved drive is not mounted");
  // A volume that reports no UUID never stands for an entry without one.
  volumes.volumes.front().uuid.reset();
  EXPECT_EQ(approval(volumes, JSON::object({{"name", "x"}})), "Unable to identify the volume");
}

// Gives the number of entries or the refusal's message, and checks the error kind on every refusal
// along the way.
std::string trustedDrivesOutcome(const std::string& settings) {
  try {
    return std::to_string(Drives::trustedDrives(JSON::parse(settings)).size()) + " entries";
  } catch (const RuntimeFailure& e) {
    EXPECT_EQ(e.kind, "RuntimeError");
    return e.message;
  }
}

TEST(TrustedDrives, ReadsTheListOrTheLegacyDriveAndRefusesBadEntries) {
  const std::string none = "No trusted drive is configured";
  const std::string noUuid = "Trusted drive entry is missing its UUID";
  const std::string twice = "Trusted drive listed twice";
  // An empty "drives" list hides a valid "drive", but null does not. A "drive" of {} or 0 is falsy
  // and counts as not configured, whereas "x" is truthy, becomes an entry and fails for want of a
  // UUID.
  const std::pair<const char*, std::string> cases[] = {
      {R"({"drives": [{"uuid": "a"}, {"uuid": "b"}]})", "2 entries"},
      {R"({"drives": [], "drive": {"uuid": "a"}})", none},
      {R"({"drives": null, "drive": {"uuid": "a"}})", "1 entries"},
      {R"({"drive": {"uuid": "a"}})", "1 entries"},
      {R"({"drive": {}})", none},
      {R"({"drive": 0})", none},
      {R"({"drive": "x"})", noUuid},
      {R"({})", none},
      {R"({"drives": {"uuid": "a"}})", none},
      {R"({"drives": [{}]})", noUuid},
      {R"({"drives": [{"uuid": " \n\t"}]})", noUuid},
      {R"({"drives": [{"uuid": 5}]})", noUuid},
      {R"({"drives": ["a"]})", noUuid},
      {R"({"drives": [{"uuid": "abc-d"}, {"uuid": "ABC-D"}]})", twice},
      // The first failing entry decides.
      {R"({"drives": [{"uuid": "a"}, {"uuid": "A"}, {}]})", twice},
      {R"({"drives": [{"uuid": "a"}, {}, {"uuid": "A"}]})", noUuid},
  };
  for (const auto& [settings, expected] : cases)
    EXPECT_EQ(trustedDrivesOutcome(settings), expected) << settings;
}

TEST(DrivesOf, NeverFailsAndReadsOddElementsAsEmptyObjects) {
  // Returns the entries themselves, not their number, so the checks can compare contents and
  // order.
  auto count = [](const char* s) { return Drives::drivesOf(JSON::parse(s)); };
  EXPECT_EQ(count(R"({"drives": [{"uuid": "a"}, 3, "x"]})"),
            (std::vector<JSON>{JSON::object({{"uuid", "a"}}), JSON(JSON::Object()),
                               JSON(JSON::Object())}));
  // The value 3 is not null, so the legacy drive is not consulted, and as it is not a list the
  // result is empty.
  EXPECT_TRUE(count(R"({"drives": 3, "drive": {"uuid": "a"}})").empty());
  // Here null does lead to the legacy key, and 5 is truthy but no object, so it reads as one empty
  // entry.
  EXPECT_EQ(count(R"({"drives": null, "drive": 5})"), std::vector<JSON>{JSON(JSON::Object())});
  EXPECT_EQ(count(R"({"drive": {"uuid": "a"}})"), std::vector<JSON>{JSON::object({{"uuid", "a"}})});
  EXPECT_TRUE(count(R"({"drive": false})").empty());
}

// Runs selectDrive on the fixture's volumes and reduces each outcome to a text that also shows
// which type of error was thrown.
class SelectDriveTest : public DrivesTest {
 protected:
  std::string select(const JSON& configuration) {
    try {
      auto [mount, entry] = Drives::selectDrive(configuration, volumes);
      // The UUID comes from the returned entry, not from the volume, so the checks see which
      // configured entry was chosen and in what spelling.
      return "mount " + mount + " " + Drives::uuidOf(entry);
    } catch (const Disconnected& e) {
      return e.message;
    } catch (const RuntimeFailure& e) {
      return "RuntimeFailure " + e.message;
    }
  }
  static JSON configured(std::vector<JSON> entries) {
    return JSON::object({{"drives", JSON(entries)}});
  }
  // The message is spelled out instead of taken from Drives::markerMismatch, so a change to that
  // constant shows up here.
  const std::string wrongMarker =
      "This drive has the right ID but not its trust marker; it may be a different drive. Nothing "
      "was written to it";
};

TEST_F(SelectDriveTest, ChoosesTheOneApprovedDrive) {
  const std::string a = addGood(uuidA, "A");
  // B is configured and present but locked, so approvedMount throws for it and A remains the only
  // candidate.
  VolumeInfo locked = goodVolume(uuidB, "B", drivesRoot / "B");
  locked.locked = true;
  addVolume(locked);
  const JSON both =
      configured({JSON::object({{"uuid", Text::lower(uuidA)}}), JSON::object({{"uuid", uuidB}})});
  // The result keeps the lower-case UUID of the configuration, as the entry is handed back
  // unchanged.
  EXPECT_EQ(select(both), "mount " + a + " " + Text::lower(uuidA));

  // Unlocking B, the volume added last, makes both drives approvable and turns the earlier success
  // into a refusal.
  volumes.volumes.back().locked = false;
  EXPECT_EQ(select(both), "More than one trusted drive is connected; connect one at a time");
  volumes.volumes.clear();
  EXPECT_EQ(select(both), "No trusted drive is connected, unlocked, encrypted and writable");
  // An empty list is refused by trustedDrives before any volume is looked at, hence the other
  // error type.
  EXPECT_EQ(select(configured({})), "RuntimeFailure No trusted drive is configured");
}

TEST_F(SelectDriveTest, TwoApprovedDrivesAreRefusedEvenWhenOnlyOneHoldsItsMarker) {
  const std::string a = addGood(uuidA, "A");
  addGood(uuidB, "B");
  const std::string digest = Drives::writeMarker(a);
  // Both entries expect the digest of the marker written to A, and B was given none. A choice by
  // marker would settle on A; the refusal shows that the count is checked first.
  EXPECT_EQ(select(configured({JSON::object({{"uuid", uuidA}, {"markerSHA256", digest}}),
                               JSON::object({{"uuid", uuidB}, {"markerSHA256", digest}})})),
            "More than one trusted drive is connected; connect one at a time");
}

TEST_F(SelectDriveTest, ChecksTheTrustMarkerWhenTheEntryRecordsOne) {
  const std::string a = addGood(uuidA, "A");
  const std::string digest = Drives::writeMarker(a);
  auto withMarker = [](JSON value) {
    return configured({JSON::object({{"uuid", uuidA}, {"markerSHA256", value}})});
  };
  const std::string chosen = "mount " + a + " " + uuidA;
  EXPECT_EQ(select(withMarker(digest)), chosen);
  EXPECT_EQ(select(withMarker("")), chosen);  // not truthy: no marker needed
  EXPECT_EQ(select(withMarker(nullptr)), chosen);
  // The number is replaced by an empty expected digest, which no marker matches.
  EXPECT_EQ(select(withMarker(1)), wrongMarker);  // truthy, but no digest
  // The digest is lower-case hex and compared exactly, so unlike UUIDs it does not match in
  // another case.
  EXPECT_EQ(select(withMarker(Text::upper(digest))), wrongMarker);
  // A SHA-256 digest has 64 hex digits; dropping the last one shows that a matching prefix is not
  // enough.
  EXPECT_EQ(select(withMarker(digest.substr(0, 63))), wrongMarker);

  // Another drive claiming the same UUID: a marker with another token.
  Drives::writeMarker(a);
  EXPECT_EQ(select(withMarker(digest)), wrongMarker);
  // The marker already mismatches at this point, so if the removal failed the next check would
  // still pass without testing an absent marker; the assertion stops the test instead.
  ASSERT_EQ(unlink(Drives::markerPath(a).c_str()), 0);
  EXPECT_EQ(select(withMarker(digest)), wrongMarker);
}

TEST_F(SelectDriveTest, AdoptsTheFormerEditionFolderAndReportsAdoptionRefusals) {
  const std::string a = addGood(uuidA, "A");
  makeDirs(a + "/Larkspan 2.0/Points");
  // The entry records no digest, so the marker check returns at once and selection goes on to
  // adopt the old folder.
  EXPECT_EQ(select(configured({JSON::object({{"uuid", uuidA}})})), "mount " + a + " " + uuidA);
  EXPECT_TRUE(exists(a + "/Halvorn Backup/Points"));
  EXPECT_FALSE(exists(a + "/Larkspan 2.0"));

  // Making the old folder again beside the adopted one forces the conflict. The "RuntimeFailure"
  // prefix in the result shows that selectDrive converted the EngineError and kept its message.
  makeDirs(a + "/Larkspan 2.0");
  EXPECT_EQ(select(configured({JSON::object({{"uuid", uuidA}})})),
            "RuntimeFailure This drive has both a \"Larkspan 2.0\" and a \"Halvorn Backup\" "
            "folder; nothing was "
            "changed. Keep the one with your backups.");
}

TEST_F(SelectDriveTest, ConnectedInfoNeedsTheVolumesOwnUuid) {
  const std::string a = addGood(uuidA, "A");
  EXPECT_TRUE(Drives::connectedInfo(Text::lower(uuidA), volumes));
  EXPECT_FALSE(Drives::connectedInfo(uuidB, volumes));
  EXPECT_FALSE(Drives::connectedInfo(a, volumes));  // found by path, but not its UUID
  // The empty UUID is turned away before the volumes are asked.
  EXPECT_FALSE(Drives::connectedInfo("", volumes));
}

}  // namespace
