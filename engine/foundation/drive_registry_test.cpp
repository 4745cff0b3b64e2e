/*
 * Tests the registry actions through their public functions, with made-up volumes and a real
 * settings file in a state folder. A test registers volumes, writes settings or trusts drives to
 * get a starting point, runs an action and then compares the returned JSON, the saved drive list
 * or the files on the drive. Refusals are compared by their full message, and several tests also
 * compare the settings file's text before and after to show that a refusal wrote nothing.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "drives_test_fixture.h"
#include "foundation/errors.h"
#include "foundation/platform/platform_text.h"

namespace {

// Wraps the actions with the fixture's configuration, state folder and volumes. row() and roleOf()
// read everything anew on each call, so a change made between two calls shows at once.
class DriveRegistryTest : public DrivesTest {
 protected:
  JSON trust(const std::string& uuid, std::optional<std::string> name,
             const std::string& role = "additional") {
    // The fixed time makes the saved "added" value predictable.
    return Drives::trust(config, state.path(), uuid, name, role, volumes, 1700000000.25);
  }
  std::string trustRefusal(const std::string& uuid, std::optional<std::string> name,
                           const std::string& role = "additional") {
    return refusal([&] { trust(uuid, name, role); });
  }
  JSON rows() { return field(Drives::list(config, state.path(), volumes), "drives"); }
  JSON row(std::size_t i) { return item(rows(), i); }
  JSON roleOf(std::size_t i) { return field(item(drivesSetting(), i), "role"); }
};

TEST_F(DriveRegistryTest, FirstTrustWritesTheMarkerAndBecomesPrimary) {
  const std::string a = addGood(uuidA, "A");
  // Asks in lower case and without naming a role: the answer carries the volume's own spelling,
  // and the helper's "additional" gives way to primary because the list was empty.
  EXPECT_EQ(trust(Text::lower(uuidA), "  Office drive \n"),
            JSON::object({{"trusted", uuidA}, {"drives", 1}}));

  const JSON entry = item(drivesSetting(), 0);
  ASSERT_TRUE(entry.getString("markerSHA256"));
  // The digest differs from run to run, so the expected entry borrows the saved one; the marker
  // check below shows that it is right.
  EXPECT_EQ(entry, JSON::object({{"name", "Office drive"},
                                 {"uuid", uuidA},
                                 {"role", "primary"},
                                 {"added", 1700000000.25},
                                 {"markerSHA256", *entry.getString("markerSHA256")}}));
  EXPECT_TRUE(exists(a + "/Halvorn Backup/.trust-marker"));
  EXPECT_TRUE(Drives::markerMatches(a, *entry.getString("markerSHA256")));
  EXPECT_EQ(settings().get("drive"), nullptr);
}

TEST_F(DriveRegistryTest, SecondDriveRoles) {
  addGood(uuidA, "A");
  addGood(uuidB, "B");
  trust(uuidA, "A");
  // A secondary leaves the first drive's role alone; after B is removed and trusted again as
  // primary, A steps down.
  EXPECT_EQ(trust(uuidB, "B", "secondary"), JSON::object({{"trusted", uuidB}, {"drives", 2}}));
  EXPECT_EQ(roleOf(0), "primary");
  EXPECT_EQ(roleOf(1), "secondary");

  Drives::untrust(config, state.path(), uuidB);
  EXPECT_EQ(trust(uuidB, "B", "primary"), JSON::object({{"trusted", uuidB}, {"drives", 2}}));
  EXPECT_EQ(roleOf(0), "secondary");
  EXPECT_EQ(roleOf(1), "primary");
}

TEST_F(DriveRegistryTest, TrustChecksInOrderAndAFailedTrustSavesNothing) {
  const std::string a = addGood(uuidA, "A");
  const std::string name60(60, 'n');
  // No case names a connected drive, so the role and name messages show that those checks come
  // first; the first case also has a blank name and still reports the role. "é" and 60 letters
  // make 61 scalars, one too many, while 60 letters pass and fail on the connection.
  struct Case {
    std::string uuid;
    std::optional<std::string> name;
    std::string role;
    std::string expected;
  } cases[] = {
      {uuidB, "", "owner", "Unknown role"},
      {uuidB, std::nullopt, "additional", "Give the drive a name (60 characters or fewer)"},
      {uuidB, " \t\n", "additional", "Give the drive a name (60 characters or fewer)"},
      {uuidB, name60 + "n", "additional", "Give the drive a name (60 characters or fewer)"},
      {uuidB, "é" + std::string(60, 'n'), "additional",
       "Give the drive a name (60 characters or fewer)"},
      {uuidB, name60, "additional", "That drive is not connected"},
      {"", "A", "additional", "That drive is not connected"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(trustRefusal(c.uuid, c.name, c.role), c.expected) << c.expected;
  // Drive A is connected but no case names it; neither it nor the settings are touched.
  EXPECT_FALSE(exists(settingsPath()));
  EXPECT_FALSE(exists(a + "/Halvorn Backup"));

  // Sixty scalars with blanks around them are stored trimmed.
  trust(uuidA, "  " + std::string(59, 'n') + "é  ");
  // 59 letters and "é" are 60 scalars, just at the limit.
  EXPECT_EQ(field(item(drivesSetting(), 0), "name"), JSON(std::string(59, 'n') + "é"));
  const std::string before = readFile(settingsPath());
  // The other spelling is the same UUID, so this is refused as a repeat and the file keeps its
  // text.
  EXPECT_EQ(trustRefusal(Text::lower(uuidA), "Again"), "This drive is already trusted");
  EXPECT_EQ(readFile(settingsPath()), before);
}

TEST_F(DriveRegistryTest, AnUnusableDriveIsRefusedWithItsProblems) {
  VolumeInfo internal = goodVolume(uuidA, "Mac", drivesRoot / "Mac");
  internal.internalDisk = true;
  internal.fileVault = false;
  const std::string mount = addVolume(internal);
  // Both problems follow the lead in one message, joined by "; ".
  EXPECT_EQ(trustRefusal(uuidA, "Mac"), "This drive cannot be trusted: not an external drive; " +
                                            std::string(PlatformText::host.driveNotEncrypted));
  EXPECT_FALSE(exists(mount + "/Halvorn Backup"));
  EXPECT_FALSE(exists(settingsPath()));
}

TEST_F(DriveRegistryTest, MarkGivesAnUnmarkedTrustedDriveItsMarker) {
  const std::string a = addGood(uuidA, "A");
  // The entry has no markerSHA256 and carries an "extra" key that plays no part in marking and
  // must survive it.
  writeSettings(JSON::parse(std::string(R"({"sources": [], "drives": [{"uuid": ")") + uuidA +
                            R"(", "name": "Old", "role": "primary", "extra": [1]}]})"));
  // Unlike trust(), mark() answers with the UUID as the caller spelled it.
  EXPECT_EQ(Drives::mark(config, state.path(), Text::lower(uuidA), volumes),
            JSON::object({{"marked", Text::lower(uuidA)}}));
  const JSON entry = item(drivesSetting(), 0);
  ASSERT_TRUE(entry.getString("markerSHA256"));
  EXPECT_TRUE(Drives::markerMatches(a, *entry.getString("markerSHA256")));
  EXPECT_EQ(field(entry, "extra"), JSON::array({1}));
  EXPECT_EQ(field(entry, "name"), JSON("Old"));
  EXPECT_EQ(refusal([&] { Drives::mark(config, state.path(), uuidA, volumes); }),
            "This drive already has a trust marker");
}

TEST_F(DriveRegistryTest, MarkRefusalsInOrderChangeNothing) {
  VolumeInfo locked = goodVolume(uuidB, "B", drivesRoot / "B");
  locked.locked = true;
  addVolume(locked);
  // A has an empty digest, which counts as unmarked, but is not mounted; B is unmarked and locked;
  // C holds a number as its digest, which counts as marked.
  writeSettings(JSON::parse(std::string(R"({"drives": [{"uuid": ")") + uuidA +
                            R"(", "markerSHA256": ""}, {"uuid": ")" + uuidB +
                            R"("}, {"uuid": "C", "markerSHA256": 1}]})"));
  const std::string before = readFile(settingsPath());
  // C is not connected either, so its message shows that the marker is checked before the
  // connection. "c" finds the entry "C".
  const std::pair<std::string, std::string> cases[] = {
      {"D", "That drive is not trusted"},
      {"c", "This drive already has a trust marker"},
      {uuidA, "That drive is not connected"},
      {uuidB, "This drive is locked (unlock it first)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refusal([&] { Drives::mark(config, state.path(), c.first, volumes); }), c.second)
        << c.first;
  EXPECT_EQ(readFile(settingsPath()), before);
}

TEST_F(DriveRegistryTest, UntrustKeepsAPrimaryAndNeverRemovesTheLastDrive) {
  writeSettings(JSON::parse(
      R"({"drives": [{"uuid": "A", "role": "secondary"}, {"uuid": "B", "role": "primary"},
                                           {"uuid": "C"}]})"));
  EXPECT_EQ(refusal([&] { Drives::untrust(config, state.path(), "X"); }),
            "That drive is not trusted");
  // B was the primary, so A, now the first entry, is promoted over its saved "secondary"; C still
  // has no role.
  EXPECT_EQ(Drives::untrust(config, state.path(), "b"),
            JSON::object({{"untrusted", "b"}, {"drives", 2}}));
  EXPECT_EQ(drivesSetting(), JSON::parse(R"([{"uuid": "A", "role": "primary"}, {"uuid": "C"}])"));
  Drives::untrust(config, state.path(), "C");

  const std::string before = readFile(settingsPath());
  EXPECT_EQ(refusal([&] { Drives::untrust(config, state.path(), "a"); }),
            "You need at least one trusted drive; add another before removing this one");
  EXPECT_EQ(readFile(settingsPath()), before);
}

TEST_F(DriveRegistryTest, UntrustLeavesTheDriveAsItIs) {
  const std::string a = addGood(uuidA, "A");
  addGood(uuidB, "B");
  trust(uuidA, "A");
  trust(uuidB, "B");
  Drives::untrust(config, state.path(), uuidA);
  // Only the settings change: the marker stays on A, while B moves up to first place and becomes
  // primary.
  EXPECT_TRUE(exists(a + "/Halvorn Backup/.trust-marker"));
  EXPECT_EQ(roleOf(0), "primary");
}

TEST_F(DriveRegistryTest, SetRoleMovesThePrimaryOrLeavesNone) {
  writeSettings(JSON::parse(R"({"drives": [{"uuid": "A", "role": "primary"}, {"uuid": "B"}]})"));
  EXPECT_EQ(refusal([&] { Drives::setRole(config, state.path(), "B", "main"); }), "Unknown role");
  EXPECT_EQ(refusal([&] { Drives::setRole(config, state.path(), "X", "primary"); }),
            "That drive is not trusted");
  EXPECT_EQ(Drives::setRole(config, state.path(), "b", "primary"),
            JSON::object({{"uuid", "b"}, {"role", "primary"}}));
  EXPECT_EQ(
      drivesSetting(),
      JSON::parse(R"([{"uuid": "A", "role": "secondary"}, {"uuid": "B", "role": "primary"}])"));
  // No other entry is promoted when the primary is given another role.
  Drives::setRole(config, state.path(), "B", "additional");
  EXPECT_EQ(
      drivesSetting(),
      JSON::parse(R"([{"uuid": "A", "role": "secondary"}, {"uuid": "B", "role": "additional"}])"));
}

TEST_F(DriveRegistryTest, SaveDrivesRefusesAnEmptyOrDoubledListAndDropsTheLegacyDrive) {
  writeSettings(JSON::parse(R"({"drive": {"uuid": "A"}, "sources": [{"name": "s"}]})"));
  const std::string before = readFile(settingsPath());
  EXPECT_EQ(refusal([&] { Drives::saveDrives(config, state.path(), {}); }),
            "At least one trusted drive is required");
  EXPECT_EQ(refusal([&] {
              Drives::saveDrives(
                  config, state.path(),
                  {JSON::object({{"uuid", "abc"}}), JSON::object({{"uuid", "ABC"}})});
            }),
            "Trusted drive listed twice");
  // One entry has no UUID and the other has a number; both end up with the same key.
  EXPECT_EQ(refusal([&] {
              Drives::saveDrives(config, state.path(),
                                 {JSON(JSON::Object()), JSON::object({{"uuid", 4}})});
            }),
            "Trusted drive listed twice");
  EXPECT_EQ(readFile(settingsPath()), before);

  // The old "drive" value counts as a trusted entry, so setRole() finds it; saving writes it under
  // "drives", removes the old key and keeps "sources".
  Drives::setRole(config, state.path(), "a", "secondary");
  EXPECT_EQ(settings(),
            JSON::parse(
                R"({"drives": [{"uuid": "A", "role": "secondary"}], "sources": [{"name": "s"}]})"));
}

TEST_F(DriveRegistryTest, ThePresetIsReadWhileThereAreNoSettings) {
  TempDir resources;
  const std::string preset = resources / "config.json";
  writeFile(preset, R"({"drives": [{"uuid": "A", "role": "primary"}, {"uuid": "B"}]})");
  // The settings do not exist yet, so the list comes from the preset. The result goes to the state
  // folder, and the preset keeps its text.
  Drives::untrust(preset, state.path(), "A");
  EXPECT_EQ(drivesSetting(), JSON::parse(R"([{"uuid": "B", "role": "primary"}])"));
  EXPECT_EQ(readFile(preset), R"({"drives": [{"uuid": "A", "role": "primary"}, {"uuid": "B"}]})");
}

TEST_F(DriveRegistryTest, ListShowsConnectedRowsInMountOrderThenTheDisconnected) {
  const std::string a = addGood(uuidA, "A");
  // An empty volume name falls back to the last part of the mount path, here "Backup".
  VolumeInfo unnamed = goodVolume(uuidB, "", drivesRoot / "Backup");
  const std::string b = addVolume(unnamed);
  VolumeInfo internal = goodVolume("INTERNAL-1", "Macintosh HD", "/");
  internal.internalDisk = true;
  addVolume(internal);
  VolumeInfo unknown = goodVolume("UNKNOWN-1", "Stick", drivesRoot / "Stick");
  // Reset means the flag is not known, which hides an unconfigured volume just as true does.
  unknown.internalDisk.reset();
  addVolume(unknown);
  // The UUID of A is written in lower case and still has to match the volume. Its digest cannot
  // match, as the drive has no library folder; the third entry has no UUID at all.
  writeSettings(JSON::parse(
      std::string(R"({"drives": [{"uuid": "GONE", "name": "Away", "role": "secondary"},
     {"uuid": ")") +
      Text::lower(uuidA) + R"(", "name": "Office", "markerSHA256": "00"}, {"name": 5}]})"));

  const JSON list = rows();
  // Four volumes are mounted and three entries saved: A joins its entry, the untrusted external
  // drive gets a row, the two volumes not known to be external are left out, and two entries have
  // no volume, which makes 2 + 2 rows.
  ASSERT_EQ(count(list), 4u);
  // A marker that does not match makes the drive ineligible, as a run refuses it.
  EXPECT_EQ(item(list, 0), JSON::object({{"uuid", uuidA},
                                         {"volumeName", "A"},
                                         {"mount", a},
                                         {"connected", true},
                                         {"eligible", false},
                                         {"problems", JSON::array({Drives::markerMismatch})},
                                         {"trusted", true},
                                         {"library", nullptr},
                                         {"total", 1000},
                                         {"free", 400},
                                         {"name", "Office"},
                                         {"role", "additional"},
                                         {"marked", true},
                                         {"markerOK", false}}));
  EXPECT_EQ(item(list, 1), JSON::object({{"uuid", uuidB},
                                         {"volumeName", "Backup"},
                                         {"mount", b},
                                         {"connected", true},
                                         {"eligible", true},
                                         {"problems", JSON::array()},
                                         {"trusted", false},
                                         {"library", nullptr},
                                         {"total", 1000},
                                         {"free", 400}}));
  // A disconnected row holds only what the settings know; GONE comes first in them and so leads
  // here.
  EXPECT_EQ(item(list, 2), JSON::object({{"uuid", "GONE"},
                                         {"name", "Away"},
                                         {"role", "secondary"},
                                         {"trusted", true},
                                         {"connected", false}}));
  // A missing UUID becomes null, and the number saved as the name is passed on unchanged.
  EXPECT_EQ(item(list, 3), JSON::object({{"uuid", nullptr},
                                         {"name", 5},
                                         {"role", "additional"},
                                         {"trusted", true},
                                         {"connected", false}}));
}

TEST_F(DriveRegistryTest, ListRowsOfUnusableAndUnknownDrives) {
  VolumeInfo locked = goodVolume(uuidA, "A", drivesRoot / "A");
  locked.locked = true;
  addVolume(locked);
  VolumeInfo unknown = goodVolume(uuidB, "Stick", drivesRoot / "Stick");
  unknown.internalDisk.reset();
  addVolume(unknown);
  writeSettings(JSON::parse(std::string(R"({"drives": [{"uuid": ")") + uuidA +
                            R"(", "markerSHA256": "ab"}]})"));
  EXPECT_EQ(count(rows()), 1u);  // the unconfigured, unreported volume is left out
  // The entry has a digest, but a locked drive is not read: markerOK, total and free are absent
  // and library is null.
  EXPECT_EQ(row(0), JSON::object({{"uuid", uuidA},
                                  {"volumeName", "A"},
                                  {"mount", drivesRoot / "A"},
                                  {"connected", true},
                                  {"eligible", false},
                                  {"problems", JSON::array({"locked (unlock it first)"})},
                                  {"trusted", true},
                                  {"library", nullptr},
                                  {"name", nullptr},
                                  {"role", "additional"},
                                  {"marked", true}}));

  writeSettings(JSON::parse(std::string(R"({"drives": [{"uuid": ")") + uuidB + R"("}]})"));
  // A, no longer configured, is still external and mounted and keeps row 0; B, now configured,
  // appears in row 1 although its flag is unknown, and that flag counts as a problem.
  EXPECT_EQ(field(row(1), "problems"), JSON::array({"not an external drive"}));
  EXPECT_EQ(field(row(1), "marked"), JSON(false));
}

TEST_F(DriveRegistryTest, ListRowOfATrustedDriveWithItsLibrary) {
  const std::string a = addGood(uuidA, "A");
  trust(uuidA, "Office");
  // Takes the sizes away, so the row must leave out total and free.
  volumes.sizes.reset();
  EXPECT_EQ(field(row(0), "markerOK"), JSON(true));
  EXPECT_EQ(field(row(0), "library"), JSON());
  EXPECT_EQ(row(0).get("total"), nullptr);

  writeFile(a + "/Halvorn Backup/CURRENT.json", "{broken");
  EXPECT_EQ(field(row(0), "library"),
            JSON::object({{"runID", nullptr}, {"created", nullptr}, {"unreadable", true}}));
  writeFile(a + "/Halvorn Backup/CURRENT.json",
            R"({"runID": "20240102T030405Z-0123456789", "created": 1704164645})");
  EXPECT_EQ(field(row(0), "library"),
            JSON::object({{"runID", "20240102T030405Z-0123456789"}, {"created", 1704164645}}));

  // Another token in the marker (a look-alike drive) no longer matches.
  writeFile(a + "/Halvorn Backup/.trust-marker", R"({"marker": "0000"})");
  // The library folder and marker are there, but the digest of the new token differs from the
  // saved one; that alone makes the drive ineligible.
  EXPECT_EQ(field(row(0), "markerOK"), JSON(false));
  EXPECT_EQ(field(row(0), "eligible"), JSON(false));
}

TEST_F(DriveRegistryTest, ALegacyDriveIsListedAndMovedIntoTheListByAChange) {
  addGood(uuidA, "A");
  writeSettings(
      JSON::parse(std::string(R"({"drive": {"uuid": ")") + uuidA + R"(", "name": "Legacy"}})"));
  EXPECT_EQ(field(row(0), "name"), JSON("Legacy"));
  EXPECT_EQ(field(row(0), "trusted"), JSON(true));
  // Marking saves the whole list, and that save moves the entry to "drives" with its name kept.
  Drives::mark(config, state.path(), uuidA, volumes);
  EXPECT_EQ(settings().get("drive"), nullptr);
  EXPECT_EQ(field(item(drivesSetting(), 0), "name"), JSON("Legacy"));
}

TEST_F(DriveRegistryTest, ASettingsLoadFailureEndsEveryAction) {
  // A link whose target is gone is refused, not taken for missing settings.
  ASSERT_EQ(symlink("/nonexistent", settingsPath().c_str()), 0);
  const std::string linked = "Settings file cannot be a link";
  EXPECT_EQ(refusal([&] { Drives::list(config, state.path(), volumes); }), linked);
  EXPECT_EQ(refusal([&] { Drives::untrust(config, state.path(), uuidA); }), linked);
  EXPECT_EQ(refusal([&] { Drives::mark(config, state.path(), uuidA, volumes); }), linked);
  EXPECT_EQ(refusal([&] { Drives::setRole(config, state.path(), uuidA, "primary"); }), linked);
  // Trust checks the drive before it reads the settings.
  EXPECT_EQ(trustRefusal(uuidA, "A"), "That drive is not connected");
}

}  // namespace
