#include "foundation/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <utility>
#include <vector>

#include "foundation/errors.h"
#include "foundation/fd.h"
#include "test_support.h"

namespace {

// The descriptors this process has open, to show that nothing leaks.
int openDescriptors() {
  int count = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d)) count += e->d_name[0] != '.';
  closedir(d);
  return count - 1;  // the listing's own
}

struct Recorded {
  std::vector<Files::CopyProgress> reports;
  Files::Progress callback() {
    return [this](const Files::CopyProgress& p) { reports.push_back(p); };
  }
};

struct StopHere : std::exception {};

const Files::Check none = [] {};

TEST(Digests, KnownTextsAndFiles) {
  EXPECT_EQ(SHA256Hex::of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(SHA256Hex::of("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  TempDir dir;
  writeFile(dir / "abc", "abc");
  writeFile(dir / "empty", "");
  EXPECT_EQ(Files::sha(dir / "abc", none), SHA256Hex::of("abc"));
  EXPECT_EQ(Files::sha(dir / "empty", none), SHA256Hex::of(""));

  // Longer than one hashing read: the blocks join into one digest.
  std::string big(Files::hashBlock * 2 + 17, 'x');
  for (std::size_t i = 0; i < big.size(); i += 4099) big[i] = static_cast<char>(i);
  writeFile(dir / "big", big);
  int checks = 0;
  EXPECT_EQ(Files::sha(dir / "big", [&] { ++checks; }), SHA256Hex::of(big));
  // Before the first read and after each of three; more when a wait for the
  // hashing thread outlasts the check interval, as on a loaded machine.
  EXPECT_GE(checks, 4);
}

// A run of zeros hashes as its bytes, whether it is hashed or its end is
// taken from an earlier run after the same state: states of the same length
// whose waiting bytes or earlier blocks differ never share a kept run.
TEST(Digests, RunsOfZerosHashAsTheirBytesWhenKeptToo) {
  constexpr std::uint64_t mib = 1 << 20;
  struct Case {
    std::string before;
    std::uint64_t zeros;
  };
  const std::string blockOfA(64, 'a'), blockOfB(64, 'b');
  const Case cases[] = {
      {"", 0},
      {"", 5},
      {"", mib},
      {"", 3 * mib + 7},
      {"a", mib},
      {"b", mib},  // the same length, other waiting bytes
      {blockOfA, mib},
      {blockOfB, mib},  // the same length, another chaining value
      {blockOfA + "xyz", 2 * mib - 1},
  };
  for (int round = 0; round < 2; ++round)  // the second from the kept runs
    for (const Case& c : cases) {
      StreamingSHA256 hash;
      hash.update(c.before);
      ASSERT_TRUE(hash.zeros(c.zeros, [] { return true; }));
      hash.update("end");
      EXPECT_EQ(hash.finish(), SHA256Hex::of(c.before + std::string(c.zeros, '\0') + "end"))
          << c.before.size() << " then " << c.zeros << " round " << round;
    }
  // Stopped part way, the hash is left unfinished and nothing is kept.
  StreamingSHA256 stopped;
  int blocks = 0;
  EXPECT_FALSE(stopped.zeros(5 * mib, [&] { return ++blocks < 2; }));
  EXPECT_EQ(blocks, 2);
  StreamingSHA256 whole;
  ASSERT_TRUE(whole.zeros(5 * mib, [] { return true; }));
  EXPECT_EQ(whole.finish(), SHA256Hex::of(std::string(5 * mib, '\0')));
}

// The length a caller expects lets a small file be hashed by one read, but
// never stands in for what the file holds: a file that grew or shrank since
// its length was taken is hashed whole as it is now.
TEST(Digests, ExpectedLengthNeverCutsOrPadsTheContent) {
  const std::string block(Files::hashBlock, 'b');
  struct Case {
    const char* what;
    std::string content;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"as expected", "abc", 3},
      {"grew after its length was taken", "abcdef", 3},
      {"shrank", "ab", 3},
      {"empty", "", 0},
      {"one block exactly", block, static_cast<std::int64_t>(block.size())},
      {"a block and more", block + "tail", static_cast<std::int64_t>(block.size())},
      {"unknown length", "abc", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir / "f", c.content);
    UniqueFd fd(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    Files::HashBuffer buffer;
    EXPECT_EQ(Files::shaOfOpenFile(fd.get(), buffer, nullptr, dir / "f", c.expected),
              SHA256Hex::of(c.content));
  }
}

TEST(Digests, FailuresAndChecks) {
  TempDir dir;
  try {
    Files::sha(dir / "missing", none);
    FAIL();
  } catch (const RuntimeFailure& e) {
    EXPECT_EQ(e.message,
              "Unreadable file in source: " + dir / "missing" + " (No such file or directory)");
  }
  // The cause of a file that cannot be opened is its own, not "missing".
  ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
  try {
    Files::sha(dir / "loop", none);
    FAIL();
  } catch (const RuntimeFailure& e) {
    EXPECT_EQ(e.message, "Unreadable file in source: " + dir / "loop" +
                             " (Too many levels of symbolic links)");
  }
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  try {
    Files::sha(dir / "pipe", none);
    FAIL() << "a named pipe was hashed";
  } catch (const RuntimeFailure& e) {
    EXPECT_EQ(e.message, "Unsupported special file in source: " + dir / "pipe" + " (FIFO)");
  }
  writeFile(dir / "f", "data");
  const int before = openDescriptors();
  EXPECT_THROW(Files::sha(dir / "f", [] { throw StopHere(); }), StopHere);
  EXPECT_EQ(openDescriptors(), before);
}

// Bytes this process has read through read() and its kin so far.
std::int64_t bytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::int64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// A file of size bytes that holds data only at the given runs (offset,
// bytes); the rest are holes. Returns the same bytes in memory.
std::string writeSparse(const std::string& path, std::size_t size,
                        const std::vector<std::pair<std::size_t, std::string>>& runs) {
  std::string content(size, '\0');
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  for (const auto& [offset, bytes] : runs) {
    content.replace(offset, bytes.size(), bytes);
    EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
  }
  close(fd);
  return content;
}

// The bytes a copy that reads every byte in fixed blocks writes: each block
// that holds a non-zero byte, whole.
std::int64_t writtenByBlocks(const std::string& content) {
  std::int64_t written = 0;
  for (std::size_t at = 0; at < content.size(); at += Files::copyBlock) {
    const std::string_view block = std::string_view(content).substr(at, Files::copyBlock);
    if (block.find_first_not_of('\0') != std::string_view::npos)
      written += static_cast<std::int64_t>(block.size());
  }
  return written;
}

// Holes are hashed and copied as the zeros they read as, on and off the
// block grids, at the start, between data and at the end.
TEST(SparseFiles, HolesHashAndCopyAsTheirZeros) {
  const std::size_t mib = Files::hashBlock;
  std::string noise(70'000, 'x');
  for (std::size_t i = 0; i < noise.size(); i += 7) noise[i] = static_cast<char>(i * 31 + 1);
  struct Case {
    std::string name;
    std::size_t size;
    std::vector<std::pair<std::size_t, std::string>> runs;
  };
  const std::vector<Case> cases = {
      {"only a hole", 3 * mib + 5, {}},
      {"data first, then a hole to the end", 5 * mib, {{0, noise}}},
      {"a hole first, data in the last bytes", 4 * mib + 9, {{4 * mib - 1, "0123456789"}}},
      {"data between holes off the grids",
       6 * mib + 1,
       {{7, "head"}, {2 * mib + 7, noise}, {4 * mib - 3, "across"}, {6 * mib, "z"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string content = writeSparse(dir / "src", c.size, c.runs);
    struct stat st;
    ASSERT_EQ(stat((dir / "src").c_str(), &st), 0);
    ASSERT_LT(st.st_blocks * 512, st.st_size) << "the file system made no holes";

    const std::string expected = SHA256Hex::of(content);
    const std::int64_t before = bytesRead();
    EXPECT_EQ(Files::sha(dir / "src", none), expected);
    // The holes are not read: at most the first block, the data and one
    // block after each run of it.
    EXPECT_LE(bytesRead() - before, static_cast<std::int64_t>((2 + 2 * c.runs.size()) * mib));

    Recorded seen;
    std::string digest;
    Files::sparseCopy(dir / "src", dir / "dst", none, seen.callback(), &digest);
    EXPECT_EQ(digest, expected);
    EXPECT_TRUE(readFile(dir / "dst") == content);  // not printed: megabytes
    const auto size = static_cast<std::int64_t>(c.size);
    EXPECT_EQ(seen.reports.back(),
              (Files::CopyProgress{size, writtenByBlocks(content), size, Files::phaseFinished}));
  }
}

TEST(SparseCopy, EmptyFileReportsZerosAndKeepsMode) {
  TempDir dir;
  writeFile(dir / "src", "", 0640);
  Recorded seen;
  Files::sparseCopy(dir / "src", dir / "dst", none, seen.callback());
  const std::vector<Files::CopyProgress> expected = {{0, 0, 0, Files::phaseCopying},
                                                     {0, 0, 0, Files::phaseFlushing},
                                                     {0, 0, 0, Files::phaseFinished}};
  EXPECT_EQ(seen.reports, expected);
  EXPECT_EQ(readFile(dir / "dst"), "");
  EXPECT_EQ(fileMode(dir / "dst"), 0640);
}

TEST(SparseCopy, ZeroReadsBecomeHoles) {
  struct Case {
    std::string name;
    std::string content;
    std::int64_t written;
  };
  std::string oneAfterBlock(Files::copyBlock, '\0');
  oneAfterBlock += 'x';
  std::string zeroInside(3 * Files::copyBlock, 'a');
  std::fill_n(zeroInside.begin() + Files::copyBlock, Files::copyBlock, '\0');
  std::string oneByteInBlock(Files::copyBlock, '\0');
  oneByteInBlock[Files::copyBlock / 2] = '\1';
  const std::vector<Case> cases = {
      {"all zeros", std::string(200'000, '\0'), 0},
      {"one byte after a zero block", oneAfterBlock, 1},
      {"zero block between data", zeroInside, 2 * static_cast<std::int64_t>(Files::copyBlock)},
      {"one non-zero byte writes its whole read", oneByteInBlock,
       static_cast<std::int64_t>(Files::copyBlock)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / "src", c.content);
    Recorded seen;
    std::string digest;
    Files::sparseCopy(dir / "src", dir / "dst", none, seen.callback(), &digest);
    ASSERT_FALSE(seen.reports.empty());
    const auto& last = seen.reports.back();
    const auto size = static_cast<std::int64_t>(c.content.size());
    EXPECT_EQ(last, (Files::CopyProgress{size, c.written, size, Files::phaseFinished}));
    EXPECT_EQ(readFile(dir / "dst"), c.content);
    EXPECT_EQ(digest, SHA256Hex::of(c.content));
    struct stat st;
    ASSERT_EQ(stat((dir / "dst").c_str(), &st), 0);
    // Nothing but the written bytes takes space (allocation is per 4 KiB block).
    EXPECT_LE(st.st_blocks * 512, c.written + 4096 * 2) << "holes were written";
  }
}

TEST(SparseCopy, ExistingDestinationIsRefusedAndUntouched) {
  TempDir dir;
  writeFile(dir / "src", "new");
  writeFile(dir / "dst", "old", 0644);
  Recorded seen;
  try {
    Files::sparseCopy(dir / "src", dir / "dst", none, seen.callback());
    FAIL();
  } catch (const OSError& e) {
    EXPECT_EQ(e.number(), EEXIST);
  }
  EXPECT_EQ(readFile(dir / "dst"), "old");
  EXPECT_EQ(fileMode(dir / "dst"), 0644);
  EXPECT_TRUE(seen.reports.empty());
  // A link at the destination is not followed either.
  ASSERT_EQ(symlink("elsewhere", (dir / "link").c_str()), 0);
  EXPECT_THROW(Files::sparseCopy(dir / "src", dir / "link", none, seen.callback()), OSError);
  EXPECT_FALSE(exists(dir / "elsewhere"));
}

TEST(SparseCopy, ThrowingCheckStopsTheCopyUnchanged) {
  TempDir dir;
  writeFile(dir / "src", std::string(3 * Files::copyBlock, 'a'));
  const int before = openDescriptors();
  {
    Recorded seen;
    EXPECT_THROW(Files::sparseCopy(
                     dir / "src", dir / "first", [] { throw StopHere(); }, seen.callback()),
                 StopHere);
    ASSERT_EQ(seen.reports.size(), 1u);
    EXPECT_EQ(seen.reports[0],
              (Files::CopyProgress{0, 0, 3 * Files::copyBlock, Files::phaseCopying}));
    EXPECT_EQ(readFile(dir / "first"), "");  // created, nothing read into it
  }
  {
    Recorded seen;
    int calls = 0;
    EXPECT_THROW(Files::sparseCopy(
                     dir / "src", dir / "second",
                     [&] {
                       if (++calls == 3) throw Cancelled();
                     },
                     seen.callback()),
                 Cancelled);
    EXPECT_EQ(readFile(dir / "second").size(), 2 * Files::copyBlock);  // stays for the caller
    for (const auto& report : seen.reports) EXPECT_NE(report.phase, Files::phaseFinished);
  }
  EXPECT_EQ(openDescriptors(), before);
}

TEST(SparseCopy, CopiesMetadataAndRefusesSpecialFiles) {
  TempDir dir;
  std::mt19937 random(7);
  std::string content(Files::copyBlock * 5 + 123, '\0');
  for (std::size_t i = Files::copyBlock; i < content.size(); ++i)
    content[i] = static_cast<char>(random());
  writeFile(dir / "src", content, 0751);
  ASSERT_EQ(setxattr((dir / "src").c_str(), "user.origin", "here", 4, 0), 0);
  const struct timespec times[2] = {{1'000'000'000, 5}, {1'100'000'000, 123'456'789}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "src").c_str(), times, 0), 0);

  Files::sparseCopy(dir / "src", dir / "dst", none, {});
  EXPECT_EQ(readFile(dir / "dst"), content);
  struct stat st;
  ASSERT_EQ(stat((dir / "dst").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751);
  EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
  EXPECT_EQ(st.st_mtim.tv_nsec, times[1].tv_nsec);
  char value[16] = {};
  EXPECT_EQ(getxattr((dir / "dst").c_str(), "user.origin", value, sizeof value), 4);
  EXPECT_STREQ(value, "here");

  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  try {
    Files::sparseCopy(dir / "pipe", dir / "fromPipe", none, {});
    FAIL() << "a named pipe was copied";
  } catch (const RuntimeFailure& e) {
    EXPECT_EQ(e.message, "Unsupported special file in source: " + dir / "pipe" + " (FIFO)");
  }
  try {
    Files::sparseCopy(dir / "missing", dir / "fromMissing", none, {});
    FAIL();
  } catch (const OSError& e) {
    EXPECT_EQ(e.number(), ENOENT);
  }
  EXPECT_FALSE(exists(dir / "fromMissing"));
}

}  // namespace
