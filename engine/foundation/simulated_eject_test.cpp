/*
 * Checks simulated ejects against a JSON volumes file: a set number of failures comes first, then
 * success takes the volume off the list, while a timeout gives no answer.
 */
#include <gtest/gtest.h>

#include "foundation/json.h"
#include "foundation/simulated_platform.h"
#include "test_support.h"

namespace {

TEST(SimulatedEject, FailsAsToldThenTakesTheVolumeOffTheList) {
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

  // With "failures" at 1 the first call fails with the set "output", the second succeeds and the
  // third no longer finds the disk, so the order of these calls matters.
  EXPECT_EQ(platform.eject("disk4s1"), (SimulatedEjectAnswer{1, "", "busy"}));
  EXPECT_EQ(platform.eject("disk4s1"), (SimulatedEjectAnswer{0, "Disk disk4s1 ejected\n", ""}));
  EXPECT_FALSE(platform.volumes().info("AAAA"));
  EXPECT_EQ(platform.eject("disk4s1"),
            (SimulatedEjectAnswer{1, "", "Unable to find disk for disk4s1\n"}));

  // A timed-out eject is an empty optional, and the volume stays listed.
  EXPECT_EQ(platform.eject("disk5s1"), std::nullopt);
  EXPECT_TRUE(platform.volumes().info("BBBB"));
  EXPECT_EQ(fileMode(file), 0600);
}

}  // namespace
