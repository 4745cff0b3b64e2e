/*
 * Drives the guards against real files in a temporary folder, with the platform's mount table set
 * by hand. Cancel requests come from creating the marker or setting a flag, and drive loss from
 * renaming the folder. Each test runs its steps on one guards object, so later expectations depend
 * on the state left by earlier ones.
 */
#include "backup/run_guards.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/engine_test_platform.h"
#include "backup/signal_cancel.h"
#include "foundation/errors.h"
#include "test_support.h"

namespace {

class RunGuardsTest : public ::testing::Test {
 protected:
  static constexpr const char* uuid = "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01";

  RunGuardsTest() { makeDirs(drive, 0700); }

  // The message of the Disconnected that action throws.
  static std::string disconnected(const std::function<void()>& action) {
    // Only Disconnected is caught; a Cancelled escapes and fails the test.
    try {
      action();
    } catch (const Disconnected& e) {
      return e.message;
    }
    return "no failure";
  }

  TempDir dir;
  std::string drive = dir / "drive";
  std::string marker = dir / "cancel-20261216T210000Z-0123456789";
  TestPlatform platform;
  // Declared last because it is built from marker and platform, and members are initialized in
  // declaration order.
  RunGuards guards{marker, platform};
};

TEST_F(RunGuardsTest, ChecksSeeOnlyTheRunsMarkerAndTheDrivesIdentity) {
  writeFile(dir / "cancel-20200101T000000Z-0123456789", "");
  EXPECT_NO_THROW(guards.check());
  writeFile(marker, "");
  EXPECT_THROW(guards.check(), Cancelled);
  EXPECT_THROW(guards.stillWanted(), Cancelled);
  guards.publishing = true;
  EXPECT_NO_THROW(guards.check());
  EXPECT_NO_THROW(guards.stillWanted());
  guards.publishing = false;
  ::unlink(marker.c_str());

  platform.mounts[uuid] = drive;
  guards.choose(drive, JSON::object({{"uuid", uuid}}));
  struct stat st;
  ASSERT_EQ(::stat(drive.c_str(), &st), 0);
  EXPECT_EQ(guards.identity, (DriveIdentity{st.st_dev, st.st_ino}));
  EXPECT_NO_THROW(guards.check());
  EXPECT_NO_THROW(guards.verifyDrive());

  platform.mounts[uuid] = dir / "elsewhere";
  guards.publishing = true;  // verifyDrive runs while publishing too
  EXPECT_EQ(disconnected([&] { guards.verifyDrive(); }), "Drive mount changed");
  guards.publishing = false;

  // The path no longer exists, so stat itself fails, which gives the shorter message.
  ASSERT_EQ(::rename(drive.c_str(), (drive + ".old").c_str()), 0);
  EXPECT_EQ(disconnected([&] { guards.check(); }), "Drive disconnected");
  EXPECT_EQ(disconnected([&] { guards.stillWanted(); }), "Drive disconnected");
  // The old folder still exists under its new name and keeps its inode, so the folder made here
  // must get a different one.
  makeDirs(drive);
  EXPECT_EQ(disconnected([&] { guards.check(); }), "Drive disconnected or replaced");
  guards.publishing = true;
  EXPECT_NO_THROW(guards.check());
  EXPECT_THROW(guards.verifyDrive(), Disconnected);
}

TEST_F(RunGuardsTest, ChoosingADriveThatCannotBeLookedAtIsADisconnection) {
  EXPECT_EQ(disconnected([&] {
              guards.choose(dir / "absent", JSON::object({{"uuid", uuid}}));
            }),
            "Drive disconnected");
  // The stat failure throws before identity is assigned, although mount is already set by then.
  EXPECT_FALSE(guards.identity);
}

TEST_F(RunGuardsTest, TheFilePrimitivesCheckerStatsOncePerIntervalAndFlagsAlways) {
  const auto checker = guards.checker();
  // The callback reads the interval through the guards object, so a change made after creating it
  // still counts.
  guards.checkInterval = std::chrono::hours(1);
  EXPECT_NO_THROW(checker());
  writeFile(marker, "");
  EXPECT_NO_THROW(checker()) << "the marker waits for the next interval";
  EXPECT_THROW(guards.check(), Cancelled) << "a direct check always looks";
  ::unlink(marker.c_str());
  // Passing renews the time of the last look, so the throws below come from the flags alone.
  EXPECT_NO_THROW(guards.check());

  guards.cancelled = true;
  EXPECT_THROW(checker(), Cancelled) << "the in-process request is seen at once";
  guards.cancelled = false;
  engineSignalCancel = 1;
  EXPECT_THROW(checker(), Cancelled) << "so is the signal";
  engineSignalCancel = 0;

  // With a zero interval any elapsed time is enough, so the callback looks for the marker on every
  // call.
  guards.checkInterval = {};
  writeFile(marker, "");
  EXPECT_THROW(checker(), Cancelled);
}

}  // namespace
