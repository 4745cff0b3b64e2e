/*
 * Checks the simulated platform against JSON volumes files and real folders made in a temporary
 * directory. Each test writes a file through Simulation, makes or renames the folders that stand
 * for drives, then asks the platform or SimulatedVolumes and compares the answers. Because facts
 * are read again for each question, several tests change the disk under a live platform and expect
 * the next answer to follow. The last test works on the file layer directly, covering the
 * countdown of eject failures.
 */
#include "foundation/platform/simulated/simulated_platform.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "foundation/errors.h"
#include "foundation/json.h"
#include "foundation/platform/platform_text.h"
#include "foundation/settings.h"
#include "foundation/tool_runner.h"
#include "test_support.h"

namespace {

const std::string uuidA = "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01";
const std::string uuidB = "7C0FFEE0-0000-4000-8000-00000000000B";

// A volumes file and the folders that stand for its drives.
struct Simulation {
  // Must stay declared before file, whose initializer uses it: members are initialized in
  // declaration order.
  TempDir dir;
  std::string file = dir / "volumes.json";

  // Makes the folder as well as naming it, so a volume with this mount counts as mounted straight
  // away.
  std::string drive(const std::string& name) {
    makeDirs(dir / ("drives/" + name));
    return dir / ("drives/" + name);
  }
  void write(const std::string& json) { writeFile(file, json); }
};

// The values go into the JSON unescaped, so they must hold no quotes or backslashes. Each entry
// gets the same device, which makes these entries unfit for telling two drives apart by device.
std::string volumeEntry(const std::string& uuid, const std::string& name,
                        const std::string& mount) {
  return R"({"uuid": ")" + uuid + R"(", "name": ")" + name + R"(", "mount": ")" + mount +
         R"(", "device": "disk4s1", "internal": false, "encrypted": true, "writable": true})";
}

// The text of the RuntimeFailure the action throws.
std::string failureOf(const std::function<void()>& action) {
  // Another type of exception passes through and fails the calling test, so a wrong exception type
  // is not mistaken for the expected text.
  try {
    action();
  } catch (const RuntimeFailure& e) {
    return e.message;
  }
  return "(no failure)";
}

TEST(SimulatedVolumes, ReadsAVolumesFileWrittenInAFewLines) {
  Simulation sim;
  std::string a = sim.drive("Backup A");
  sim.write(R"({"volumes": [)" + volumeEntry(uuidA, "Backup A", a) + "]}");
  SimulatedPlatform platform(sim.file);
  auto mounted = platform.volumes().mounted();
  ASSERT_EQ(mounted.size(), 1u);
  // volumeEntry writes no "locked" key, so this match also needs that field to default to false.
  EXPECT_EQ(mounted[0], (VolumeInfo{uuidA, "Backup A", a, "disk4s1", false, true, false, true}));
  // The UUID is lower-case here and upper-case in the file, so the lookup has to ignore case.
  EXPECT_EQ(platform.drive(JSON::object({{"uuid", "0d1a5c2e-7b44-4f1e-9c3a-2b8e6f1d9a01"}})), a);
  // Without a "state" object both state flags are true, which leaves only the existence of the
  // path to be checked.
  EXPECT_NO_THROW(platform.encryptedLocal(sim.dir.path()));
  EXPECT_FALSE(platform.legacyBusy());
}

TEST(SimulatedVolumes, LeftOutFieldsTakeTheirDefaults) {
  Simulation sim;
  std::string a = sim.drive("a");
  // The null name must count as left out, just like the keys that are not there at all.
  sim.write(R"({"volumes": [{"mount": ")" + a + R"(", "name": null}]})");
  auto mounted = SimulatedVolumes(sim.file).mounted();
  ASSERT_EQ(mounted.size(), 1u);
  VolumeInfo expected;  // internal not reported; encrypted, locked and writable false
  expected.mount = a;
  EXPECT_EQ(mounted[0], expected);
}

TEST(SimulatedVolumes, MountedInCodePointOrderOfTheFolderName) {
  Simulation sim;
  std::string entries;
  // Code-point order puts capitals before small letters: B is 66, Z is 90 and a is 97. The
  // expected order thus differs both from the file order and from an order that ignores case,
  // which would start with "archive".
  for (const char* name : {"archive", "Zeta", "Backup"}) {
    if (!entries.empty()) entries += ",";
    // The mount is written with a trailing slash, which parsing has to drop for the comparison
    // below to hold.
    entries += R"({"name": ")" + std::string(name) + R"(", "mount": ")" + sim.drive(name) + "/\"}";
  }
  sim.write(R"({"volumes": [)" + entries + "]}");
  std::vector<std::string> names;
  for (const auto& info : SimulatedVolumes(sim.file).mounted()) {
    names.push_back(*info.name);
    EXPECT_EQ(info.mount, sim.dir / ("drives/" + *info.name));  // without the trailing "/"
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Backup", "Zeta", "archive"}));
}

TEST(SimulatedVolumes, InfoByUuidOrByThePathOfTheLongestMount) {
  Simulation sim;
  std::string outer = sim.drive("outer");
  std::string inner = outer + "/inner";
  // A mount inside another mount: paths under it lie on both volumes, so they tell whether the
  // longest match wins.
  makeDirs(inner);
  // Its path begins with the text of the outer mount without lying under it, so a plain prefix
  // comparison would wrongly match.
  makeDirs(sim.dir / "drives/outerwear");
  sim.write(R"({"volumes": [)" + volumeEntry(uuidA, "Outer", outer) + "," +
            volumeEntry(uuidB, "Inner", inner) +
            R"(, {"uuid": "AAAAAAAA-0000-4000-8000-000000000001", "name": "Unmounted"}]})");
  // The link lies outside both mounts and leads into the inner one, so alias/x matches only if
  // links are resolved before folders are compared. Its last part does not exist, which must not
  // hinder the lookup.
  ASSERT_EQ(symlink(inner.c_str(), (sim.dir / "alias").c_str()), 0);
  SimulatedVolumes volumes(sim.file);

  struct Case {
    std::string id;
    const char* name;  // nullptr: absent
  };
  // Ids that start with "/" are looked up as paths and the others as UUIDs. The empty id is
  // neither and finds nothing. The temporary directory itself is a parent of the mounts, not on
  // one, so it finds nothing either.
  const Case cases[] = {
      {"0d1a5c2e-7b44-4f1e-9c3a-2b8e6f1d9a01", "Outer"},
      {uuidB, "Inner"},
      {"aaaaaaaa-0000-4000-8000-000000000001", "Unmounted"},  // known, without a mount
      {"FFFFFFFF-0000-4000-8000-000000000001", nullptr},
      {"", nullptr},
      {outer, "Outer"},
      {outer + "/", "Outer"},
      {outer + "/some/file", "Outer"},
      {inner + "/not/yet/made", "Inner"},
      {sim.dir / "alias/x", "Inner"},
      {sim.dir / "drives/outerwear", nullptr},  // a sibling that shares the prefix
      {sim.dir.path(), nullptr},
  };
  for (const auto& c : cases) {
    auto info = volumes.info(c.id);
    if (!c.name) {
      EXPECT_FALSE(info) << c.id;
    } else {
      // ASSERT stops the test here, since the next line dereferences info.
      ASSERT_TRUE(info) << c.id;
      EXPECT_EQ(info->name, c.name) << c.id;
    }
  }
  // A volume without a mount is found by UUID, and its mount stays absent rather than becoming an
  // empty text.
  EXPECT_EQ(volumes.info("AAAAAAAA-0000-4000-8000-000000000001")->mount, std::nullopt);
}

TEST(SimulatedVolumes, RenamingTheFolderAwayUnplugsTheDrive) {
  Simulation sim;
  std::string a = sim.drive("a");
  sim.write(R"({"volumes": [)" + volumeEntry(uuidA, "A", a) + "]}");
  SimulatedPlatform platform(sim.file);
  ASSERT_EQ(platform.volumes().mounted().size(), 1u);

  // Only the folder changes; the volumes file still lists the drive, so the answers below come
  // from the missing folder.
  ASSERT_EQ(rename(a.c_str(), (a + "-away").c_str()), 0);
  EXPECT_TRUE(platform.volumes().mounted().empty());
  EXPECT_FALSE(platform.volumes().info(uuidA));
  EXPECT_FALSE(platform.volumes().info(a));
  // The volumes object answers absent for a missing drive, while the platform's own lookups turn
  // that into Disconnected.
  EXPECT_THROW(platform.info(a), Disconnected);
  EXPECT_THROW(platform.drive(JSON::object({{"uuid", uuidA}})), Disconnected);

  // The same platform object finds the drive again, so its disappearance was not remembered.
  ASSERT_EQ(rename((a + "-away").c_str(), a.c_str()), 0);
  EXPECT_EQ(platform.info(a).uuid, uuidA);
}

TEST(SimulatedVolumes, BrokenFileIsAClearFailureOnEveryQuestion) {
  struct Case {
    std::optional<std::string> content;  // nullopt: no file
    std::string problem;
  };
  // Each problem is the text that follows the file's path in the message. The entry with
  // "encrypted" set to "yes" comes second on purpose: the message must say [1], and the empty
  // entry before it must be accepted.
  const Case cases[] = {
      {std::nullopt, "cannot be read ([Errno 2]"},
      {"{nope", "is not valid JSON"},
      {"[1]", "must hold a JSON object"},
      {"{}", "\"volumes\" is missing"},
      {R"({"volumes": {}})", "\"volumes\" must be a list"},
      {R"({"volumes": [3]})", "\"volumes\"[0] must be an object"},
      {R"({"volumes": [{}, {"encrypted": "yes"}]})",
       "\"volumes\"[1] \"encrypted\" must be true or false"},
      {R"({"volumes": [{"internal": 0}]})", "\"volumes\"[0] \"internal\" must be true or false"},
      {R"({"volumes": [{"uuid": 5}]})", "\"volumes\"[0] \"uuid\" must be a text"},
      {R"({"volumes": [{"mount": "drives/a"}]})",
       "\"volumes\"[0] \"mount\" must be an absolute path"},
      {R"({"volumes": [{"eject": []}]})", "\"volumes\"[0] \"eject\" must be an object"},
      {R"({"volumes": [{"eject": {"failures": "2"}}]})",
       "\"volumes\"[0] \"eject\" \"failures\" must be a whole number"},
      {R"({"volumes": [], "state": {"internal": "yes"}})",
       "\"state\" \"internal\" must be true or false"},
      {R"({"volumes": [], "attachedImages": ["/a", 1]})",
       "\"attachedImages\" must be a list of texts"},
      {R"({"volumes": [], "formerEditionJob": 1})", "\"formerEditionJob\" must be true or false"},
  };
  for (const auto& c : cases) {
    Simulation sim;
    // Without content no file is written, so the constructor meets a missing one.
    if (c.content) sim.write(*c.content);
    const std::string expectedStart = "Simulated volumes file " + sim.file + ": " + c.problem;
    // Only the start is compared, because some messages go on with the detail of the system or
    // parser error.
    EXPECT_EQ(
        failureOf([&] { SimulatedPlatform platform(sim.file); }).substr(0, expectedStart.size()),
        expectedStart);

    // A file that breaks after the platform was made fails each question alike.
    sim.write(R"({"volumes": []})");
    // The constructor reads the file, so it has to be valid at this point and may be broken only
    // afterwards.
    SimulatedPlatform platform(sim.file);
    if (c.content) {
      sim.write(*c.content);
    } else {
      unlink(sim.file.c_str());
    }
    // The path given to encryptedLocal exists, so a failure there comes from the file and not from
    // the path check.
    for (const auto& question : std::vector<std::function<void()>>{
             [&] { platform.volumes().mounted(); }, [&] { platform.volumes().info(uuidA); },
             [&] { platform.legacyBusy(); }, [&] { platform.vaultMounted("/x.dmg"); },
             [&] { platform.encryptedLocal(sim.dir.path()); }}) {
      EXPECT_EQ(failureOf(question).substr(0, expectedStart.size()), expectedStart);
    }
  }
}

TEST(SimulatedVolumes, MakerNeedsTheEnvironmentVariable) {
  {
    ScopedEnv unset("HALVORN_SIMULATED_VOLUMES", nullptr);
    EXPECT_EQ(failureOf([] { makeSimulatedPlatform(); }),
              "HALVORN_SIMULATED_VOLUMES is not set: halvorn-engine-sim needs the path of its "
              "volumes file");
  }
  Simulation sim;
  sim.write(R"({"volumes": [], "formerEditionJob": true})");
  ScopedEnv set("HALVORN_SIMULATED_VOLUMES", sim.file.c_str());
  // "formerEditionJob" defaults to false, so true shows that the facts came from the file the
  // variable names.
  EXPECT_TRUE(makeSimulatedPlatform()->legacyBusy());
}

TEST(SimulatedPlatform, EncryptedLocalFromTheStateFacts) {
  struct Case {
    std::string state;  // the "state" member, or empty for none
    bool existing;
    std::string failure;
  };
  const std::string notEncrypted = PlatformText::host.stagingNotEncrypted;
  // A left-out flag counts as true, so a case that sets one flag to false tests that flag alone.
  // The last case has a good state but no folder, which must give the other message.
  const Case cases[] = {
      {"", true, "(no failure)"},
      {R"({})", true, "(no failure)"},
      {R"({"internal": true, "encrypted": true})", true, "(no failure)"},
      {R"({"internal": false})", true, notEncrypted},
      {R"({"encrypted": false})", true, notEncrypted},
      {"", false, "Unable to locate internal staging volume"},
  };
  for (const auto& c : cases) {
    Simulation sim;
    // An empty state leaves the key out altogether, which is a different case from an empty
    // "state" object.
    sim.write(R"({"volumes": [])" + (c.state.empty() ? "" : ", \"state\": " + c.state) + "}");
    SimulatedPlatform platform(sim.file);
    std::string path = c.existing ? sim.dir.path() : sim.dir / "missing";
    EXPECT_EQ(failureOf([&] { platform.encryptedLocal(path); }), c.failure) << c.state;
  }
}

TEST(SimulatedPlatform, FormerJobImagesLockFolderAndTreeCopy) {
  Simulation sim;
  // An empty plain file is enough to stand for the image, since only its path is compared.
  writeFile(sim.dir / "Vault.sparsebundle", "");
  // The volumes file lists the link while the question names its target, so they match only when
  // links are resolved.
  ASSERT_EQ(symlink((sim.dir / "Vault.sparsebundle").c_str(), (sim.dir / "alias").c_str()), 0);
  sim.write(R"({"volumes": [], "formerEditionJob": true, "attachedImages": [")" +
            (sim.dir / "alias") + "\"]}");
  SimulatedPlatform platform(sim.file);
  EXPECT_TRUE(platform.legacyBusy());
  EXPECT_TRUE(platform.vaultMounted(sim.dir / "Vault.sparsebundle"));
  EXPECT_FALSE(platform.vaultMounted(sim.dir / "Other.dmg"));

  ScopedEnv home("HOME", sim.dir.path().c_str());
  // The lock folder follows HOME, and the path passed in does not show up in it.
  EXPECT_EQ(platform.lockDirectory("/elsewhere"), sim.dir / ".local/share/Halvorn Backup");

  // The tree copy makes the destination a copy of the source, also when the
  // destination folder already exists (never a copy nested inside it).
  makeDirs(sim.dir / "source/sub");
  writeFile(sim.dir / "source/sub/file", "data", 0640);
  for (const char* name : {"fresh", "existing"}) {
    if (std::string(name) == "existing") makeDirs(sim.dir / name);
    auto command = platform.copyTreeCommand(sim.dir / "source", sim.dir / name);
    // The first element is the program and the rest are its arguments, the form runTool takes them
    // in.
    std::vector<std::string> arguments(command.begin() + 1, command.end());
    // The platform only builds the command; running it here shows that it works as given.
    ASSERT_EQ(runTool(command[0], arguments).status, 0) << name;
    const std::string copy = sim.dir / name;
    EXPECT_EQ(readFile(copy + "/sub/file"), "data") << name;
    EXPECT_EQ(fileMode(copy + "/sub/file"), 0640) << name;
    EXPECT_FALSE(exists(copy + "/source")) << name;
  }
}

TEST(SimulatedVolumesFile, KeepsEjectBehaviourAndRewritesTheFile) {
  Simulation sim;
  std::string a = sim.drive("a");
  // "note" is a key the parser does not know, put there to see whether a rewrite keeps it.
  sim.write(R"({"note": "kept", "volumes": [{"uuid": ")" + uuidA + R"(", "mount": ")" + a +
            R"(", "eject": {"failures": 2, "output": "Volume busy", "timeout": false}}]})");
  auto facts = SimulatedVolumesFile::read(sim.file);
  ASSERT_EQ(facts.volumes.size(), 1u);
  EXPECT_EQ(facts.volumes[0].eject, (SimulatedEject{2, "Volume busy", false}));

  // The count goes from 2 to 1 to 0 over two calls that answer true. The third finds 0 and answers
  // false, and an unknown UUID answers false as well.
  EXPECT_TRUE(SimulatedVolumesFile::consumeEjectFailure(sim.file, uuidA));
  EXPECT_EQ(SimulatedVolumesFile::read(sim.file).volumes[0].eject.failures, 1);
  EXPECT_TRUE(SimulatedVolumesFile::consumeEjectFailure(sim.file, uuidA));
  EXPECT_FALSE(SimulatedVolumesFile::consumeEjectFailure(sim.file, uuidA));
  EXPECT_FALSE(SimulatedVolumesFile::consumeEjectFailure(sim.file, uuidB));
  EXPECT_EQ(SimulatedVolumesFile::read(sim.file).volumes[0].eject.failures, 0);
  // The unknown key survives because the rewrite edits the JSON document instead of writing out
  // the parsed facts.
  EXPECT_EQ(*Settings::readDocument(sim.file).getString("note"), "kept");
  EXPECT_EQ(fileMode(sim.file), 0600);
}

}  // namespace
