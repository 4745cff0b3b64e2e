/*
 * Ejects two simulated drives that are real temporary folders, with answers scripted in a volumes
 * file. The first drive goes through a scripted failure, a successful eject, a replug and a
 * refused eject, so each step depends on the folder state the one before it left.
 */
#include <gtest/gtest.h>
#include <stdio.h>

#include "foundation/json.h"
#include "foundation/platform/simulated/simulated_platform.h"
#include "test_support.h"

namespace {

TEST(SimulatedEject, FailsAsToldThenMovesTheMountFolderAside) {
  TempDir dir;
  makeDirs(dir / "a");
  makeDirs(dir / "b");
  const std::string file = dir / "volumes.json";
  writeFile(
      file,
      JSON::object(
          {{"volumes",
            JSON::array(
                {JSON::object({{"uuid", "AAAA"},
                               {"mount", dir / "a"},
                               {"device", "disk4s1"},
                               {"eject", JSON::object({{"failures", 1}, {"output", "busy"}})}}),
                 JSON::object({{"uuid", "BBBB"},
                               {"mount", dir / "b"},
                               {"device", "disk5s1"},
                               {"eject", JSON::object({{"timeout", true}})}})})}})
          .pretty());
  SimulatedPlatform platform(file);

  EXPECT_EQ(platform.eject("disk4s1"), (SimulatedEjectAnswer{1, "", "busy"}));
  EXPECT_EQ(platform.eject("disk4s1"), (SimulatedEjectAnswer{0, "Disk disk4s1 ejected\n", ""}));
  EXPECT_FALSE(platform.volumes().info("AAAA"));
  EXPECT_TRUE(exists(dir / "a.ejected"));
  // The entry is still in the file, but its folder no longer has the mount name, so the device
  // counts as unplugged.
  EXPECT_EQ(platform.eject("disk4s1"),
            (SimulatedEjectAnswer{1, "", "Unable to find disk for disk4s1\n"}));
  // The entry stays: renaming the folder back plugs the drive in again.
  ASSERT_EQ(::rename((dir / "a.ejected").c_str(), (dir / "a").c_str()), 0);
  EXPECT_EQ(platform.volumes().info("AAAA")->mount, dir / "a");

  // A folder already at the ejected name is never replaced.
  makeDirs(dir / "a.ejected");
  // The one scripted failure was spent by the first call, so code 1 comes from the refused rename
  // here.
  const auto refused = platform.eject("disk4s1");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, 1);
  EXPECT_TRUE(platform.volumes().info("AAAA"));

  // A time-out is an absent answer, not an exit code, and the drive stays mounted.
  EXPECT_EQ(platform.eject("disk5s1"), std::nullopt);
  EXPECT_TRUE(platform.volumes().info("BBBB"));
  EXPECT_EQ(fileMode(file), 0600);
}

}  // namespace
