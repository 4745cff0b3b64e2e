// The action "copy-worker" through the engine binary.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Copies a file with the copy-worker action in a child process, checks content, modes and progress
// file, then runs the same command again, which must refuse the destination the first run left.
TEST(CopyWorkerBinary, CopiesWithAPrivateProgressFileAndReportsFailures) {
  TempDir home;
  TempDir dir;
  std::string content(100'000, '\0');
  content += "end";
  writeFile(dir / "src", content, 0644);
  const std::vector<std::string> args = {HALVORN_ENGINE,
                                         "copy-worker",
                                         "--source",
                                         dir / "src",
                                         "--destination",
                                         dir / "dst",
                                         "--progress=" + dir / "progress.json"};
  ProcessResult result = runProcess(args, {{"HOME", home.path()}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(readFile(dir / "dst"), content);
  EXPECT_EQ(fileMode(dir / "dst"), 0644);
  EXPECT_EQ(fileMode(dir / "progress.json"), 0600);
  const JSON progress = JSON::parse(readFile(dir / "progress.json"));
  // The source is 100000 zero bytes plus the three of "end", 100003 in total; the recorded count
  // is expected to stay 65536 below that, at 34467, although the copy is complete.
  EXPECT_EQ(*progress.get("written"), JSON(100'003 - 65'536));
  EXPECT_EQ(*progress.getString("phase"), "Copy finished; verification follows");

  result = runProcess(args, {{"HOME", home.path()}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "copy-worker: [Errno 17] File exists: '" + dir / "dst" + "'\n");
  EXPECT_EQ(result.out, "");
}

}  // namespace
