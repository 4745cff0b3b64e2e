/*
 * Runs real system tools through runTool and checks the status and output that come back,
 * including a start that fails and a descriptor that must not be passed on.
 */
#include "foundation/tool_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

TEST(ToolRunner, ReturnsStatusAndStandardOutputOnly) {
  ToolResult result = runTool("/bin/sh", {"-c", "printf 'out\\n'; printf err >&2; exit 3"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.output, "out\n");
}

TEST(ToolRunner, ReadsOutputLargerThanAPipeHolds) {
  // A Linux pipe holds 64 KiB by default, so waiting for the exit before reading would block here
  // for good.
  ToolResult result = runTool("/bin/sh", {"-c", "head -c 300000 /dev/zero"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output.size(), 300000u);
}

TEST(ToolRunner, ToolThatCannotStartOrAnArgumentWithNulGivesMinusOne) {
  TempDir dir;
  ToolResult missing = runTool(dir / "no-such-tool", {});
  EXPECT_EQ(missing.status, -1);
  EXPECT_EQ(missing.output, "");
  // The argument would otherwise be cut at the NUL and name another file.
  const std::string marker = dir / "made";
  // The NUL is built by count and character, since a literal holding just a NUL would convert to
  // an empty string.
  ToolResult refused = runTool("/usr/bin/touch", {marker + std::string(1, '\0') + "x"});
  EXPECT_EQ(refused.status, -1);
  EXPECT_FALSE(exists(marker));
}

TEST(ToolRunner, ToolInheritsNoDescriptorBeyondTheStandardThree) {
  TempDir dir;
  writeFile(dir / "held", "");
  int held = open((dir / "held").c_str(), O_RDONLY);  // deliberately not close-on-exec
  ASSERT_GE(held, 0);
  // The shell prints open only if it has the descriptor, so empty output means it was not
  // inherited.
  ToolResult result =
      runTool("/bin/sh", {"-c", "test -e /proc/self/fd/" + std::to_string(held) + " && echo open"});
  close(held);
  EXPECT_EQ(result.output, "");
}

}  // namespace
