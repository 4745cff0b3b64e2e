/*
 * Runs the copy action inside the test process and checks its exit status, the copied bytes, the
 * progress file and the text on standard error. A helper points descriptor 2 at a temporary file
 * during the call and hands the text back, so each test sees both the status and the message.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/actions.h"
#include "test_support.h"

namespace {

// Runs the action with standard error caught in a file.
int copyWorker(const std::map<std::string, std::string>& values, std::string& err) {
  Invocation call;
  call.action = "copy-worker";
  call.values = values;
  char name[] = "/tmp/halvorn-copy-worker-err-XXXXXX";
  const int file = mkstemp(name);
  // The open descriptor keeps the file usable without its name, so nothing is left in /tmp even if
  // the test crashes.
  unlink(name);
  // Text buffered before the switch must leave now, or it would land in the captured file.
  std::fflush(stderr);
  const int saved = dup(2);
  dup2(file, 2);
  const int status = Actions::copyWorker(call);
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  // Seeking to the end gives the size; pread then reads from offset 0 whatever the file position
  // is.
  err.assign(static_cast<std::size_t>(lseek(file, 0, SEEK_END)), '\0');
  pread(file, err.data(), err.size(), 0);
  close(file);
  return status;
}

TEST(CopyWorker, CopiesAndLeavesTheFinalProgress) {
  TempDir dir;
  // 70,000 zero bytes span one full 64 KiB block, which the sparse copy can leave as a hole.
  std::string content(70'000, '\0');
  content += "tail";
  writeFile(dir / "src", content, 0644);
  std::string err;
  const int status = copyWorker(
      {{"source", dir / "src"}, {"destination", dir / "dst"}, {"progress", dir / "progress.json"}},
      err);
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(readFile(dir / "dst"), content);
  const JSON progress = JSON::parse(readFile(dir / "progress.json"));
  EXPECT_EQ(*progress.get("scanned"), JSON(70'004));
  EXPECT_EQ(*progress.get("total"), JSON(70'004));
  // Only the data after the hole counts as written: 70,004 - 65,536 = 4,468 bytes, made of 4,464
  // zeros and the four of "tail".
  EXPECT_EQ(*progress.get("written"), JSON(70'004 - 65'536));
  EXPECT_EQ(*progress.getString("phase"), "Copy finished; verification follows");
  ASSERT_TRUE(progress.get("seconds")->number());
  EXPECT_GE(*progress.get("seconds")->number(), 0.0);
  EXPECT_EQ(progress.object()->size(), 5u);
  EXPECT_EQ(fileMode(dir / "progress.json"), 0600);
}

TEST(CopyWorker, FailuresGoToStandardErrorAndAnUnwritableProgressFileDoesNot) {
  TempDir dir;
  writeFile(dir / "src", "new");
  writeFile(dir / "dst", "old");
  std::string err;
  EXPECT_EQ(
      copyWorker(
          {{"source", dir / "src"}, {"destination", dir / "dst"}, {"progress", dir / "p.json"}},
          err),
      1);
  // An existing destination is refused, and its old content must survive.
  EXPECT_EQ(err, "copy-worker: [Errno 17] File exists: '" + dir / "dst" + "'\n");
  EXPECT_EQ(readFile(dir / "dst"), "old");

  // The folder "missing" is never made, so every progress write fails while the copy still
  // succeeds.
  EXPECT_EQ(copyWorker({{"source", dir / "src"},
                        {"destination", dir / "copy"},
                        {"progress", dir / "missing/p.json"}},
                       err),
            0);
  EXPECT_EQ(readFile(dir / "copy"), "new");
}

}  // namespace
