// halvorn-engine on the Linux host it runs on: its answers come from the
// host's own mounts and devices.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

#if defined(__linux__)

// With no trusted drive configured, the list holds only the external
// volumes the host has mounted (none on a build machine), each connected and
// untrusted.
TEST(LinuxHost, DrivesAnswersFromTheHost) {
  TempDir home;
  TempDir work;
  auto result =
      runProcess({HALVORN_ENGINE, "drives", "--state", work / "state"}, {{"HOME", home.path()}});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  JSON answer = result.answer();
  ASSERT_TRUE(answer.get("ok") && answer.get("ok")->isTruthy()) << result.out;
  const JSON* drives = answer.get("drives");
  ASSERT_TRUE(drives && drives->arrayValue()) << result.out;
  for (const JSON& row : *drives->arrayValue()) {
    EXPECT_EQ(row.get("connected")->line(), "true") << row.line();
    EXPECT_EQ(row.get("trusted")->line(), "false") << row.line();
  }
}

// Ejection asks the host for the trusted drive, which is not connected here.
TEST(LinuxHost, EjectLooksForTheTrustedDriveOnTheHost) {
  TempDir home;
  TempDir work;
  makeDirs(work / "state");
  writeFile(work / "state/settings.json",
            R"({"drives": [{"name": "A", "uuid": "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01"}]})");
  auto result =
      runProcess({HALVORN_ENGINE, "eject", "--state", work / "state"}, {{"HOME", home.path()}});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out,
            "Ejection requested.\nEjection failed: No trusted drive is connected, "
            "unlocked, encrypted and writable\n");
}

#endif

}  // namespace
