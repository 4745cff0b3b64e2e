#include "foundation/tree_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/platform/tree_copy_tool.h"
#include "foundation/sha256_hex.h"
#include "test_support.h"

namespace {

// Everything a copy must keep of one entry, as read from the tree, in words:
// type and permission bits, owner, size, modification time, a file's access
// time (reading a folder or a link may change its own), a file's bytes or a
// link's target, extended attributes, and the first path met that shares
// the entry's inode.
using Entry = std::string;

std::int64_t nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::map<std::string, std::string> xattrsOf(const std::string& path) {
  std::map<std::string, std::string> out;
  char names[4096];
  const ssize_t size = llistxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    char value[4096];
    const ssize_t n = lgetxattr(path.c_str(), names + at, value, sizeof value);
    out[names + at] = std::string(value, n < 0 ? 0 : static_cast<std::size_t>(n));
  }
  return out;
}

void describe(const std::string& root, const std::string& rel, std::map<std::string, Entry>& out,
              std::map<std::pair<dev_t, ino_t>, std::string>& inodes) {
  const std::string path = rel.empty() ? root : root + "/" + rel;
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
  std::ostringstream e;
  e << "mode " << std::oct << st.st_mode << std::dec << " owner " << st.st_uid << ":" << st.st_gid
    << " modified " << nanoseconds(st.st_mtim);
  for (const auto& [name, value] : xattrsOf(path)) e << " xattr " << name << "=" << value.size();
  if (S_ISREG(st.st_mode)) {
    const auto [first, isFirst] = inodes.try_emplace({st.st_dev, st.st_ino}, rel);
    e << " size " << st.st_size << " inode of " << first->second;
    // The time is taken before the bytes are read (reading may change it),
    // and at the first name only: reading it changes it for the others.
    if (isFirst) e << " accessed " << nanoseconds(st.st_atim);
    e << " sha " << SHA256Hex::of(readFile(path));
  } else if (S_ISLNK(st.st_mode)) {
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    e << " target " << std::string(target, n < 0 ? 0 : static_cast<std::size_t>(n));
  }
  out[rel.empty() ? "." : rel] = e.str();
  if (S_ISDIR(st.st_mode)) {
    for (const std::string& name : names(path))
      describe(root, rel.empty() ? name : rel + "/" + name, out, inodes);
  }
}

// The tree at root, entry by entry, keyed by the path below root.
std::map<std::string, Entry> describe(const std::string& root) {
  std::map<std::string, Entry> out;
  std::map<std::pair<dev_t, ino_t>, std::string> inodes;
  describe(root, "", out, inodes);
  return out;
}

void setTimes(const std::string& path, std::int64_t accessed, std::int64_t modified) {
  const timespec times[2] = {{accessed / 1'000'000'000, accessed % 1'000'000'000},
                             {modified / 1'000'000'000, modified % 1'000'000'000}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void setXattr(const std::string& path, const char* name, const std::string& value) {
  ASSERT_EQ(lsetxattr(path.c_str(), name, value.data(), value.size(), 0), 0)
      << path << " " << name << ": " << std::strerror(errno);
}

// A tree with every kind of entry the copy keeps, and enough files and
// folders that several threads share the work.
void makeTree(const std::string& root) {
  makeDirs(root);
  writeFile(root + "/empty", "");
  writeFile(root + "/small", "small file\n", 0640);
  std::mt19937 random(7);
  std::string big(3 * 1024 * 1024 + 123, '\0');
  for (char& c : big) c = static_cast<char>(random());
  writeFile(root + "/big", big, 0600);
  writeFile(root + "/tool", "#!/bin/sh\n", 0755);
  writeFile(root + "/set-id", "x", 0644);
  ASSERT_EQ(chmod((root + "/set-id").c_str(), 06755), 0);

  // 1 MiB of data, an 8 MiB hole, 4 KiB of data and a hole to 16 MiB.
  {
    const int fd = open((root + "/sparse").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    const std::string data(1 << 20, 'd');
    ASSERT_EQ(pwrite(fd, data.data(), data.size(), 0), static_cast<ssize_t>(data.size()));
    ASSERT_EQ(pwrite(fd, data.data(), 4096, 9 << 20), 4096);
    ASSERT_EQ(ftruncate(fd, 16 << 20), 0);
    close(fd);
  }

  makeDirs(root + "/docs/deep/deeper");
  writeFile(root + "/docs/a", "three names\n");
  ASSERT_EQ(link((root + "/docs/a").c_str(), (root + "/b").c_str()), 0);
  ASSERT_EQ(link((root + "/docs/a").c_str(), (root + "/docs/deep/c").c_str()), 0);
  writeFile(root + "/docs/deep/deeper/note", "deep\n");
  ASSERT_EQ(symlink("docs/a", (root + "/link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (root + "/dangling").c_str()), 0);
  ASSERT_EQ(symlink("docs", (root + "/folder-link").c_str()), 0);
  ASSERT_EQ(mkfifo((root + "/pipe").c_str(), 0620), 0);

  setXattr(root + "/small", "user.colour", "blue");
  setXattr(root + "/docs", "user.tag", std::string("bin\0ary", 7));
  setXattr(root + "/small", "system.posix_acl_access", accessControlList());

  // More entries than one job takes, in one folder and in many.
  makeDirs(root + "/many");
  for (int i = 0; i < 300; ++i) writeFile(root + "/many/f" + std::to_string(i), std::to_string(i));
  for (int d = 0; d < 40; ++d) {
    const std::string folder = root + "/many/d" + std::to_string(d);
    makeDirs(folder, 0700 + (d % 2) * 050);
    for (int i = 0; i < 5; ++i) writeFile(folder + "/g" + std::to_string(i), folder);
  }

  if (runningAsRoot()) {
    writeFile(root + "/owned", "someone else's\n");
    ASSERT_EQ(lchown((root + "/owned").c_str(), 1234, 2345), 0);
    ASSERT_EQ(lchown((root + "/link").c_str(), 1234, 2345), 0);
    ASSERT_EQ(lchown((root + "/many/d3").c_str(), 1234, 2345), 0);
  }

  // A folder that cannot be written, with contents, and set-group-ID and
  // sticky folders: its bits must come after its contents.
  makeDirs(root + "/read-only");
  writeFile(root + "/read-only/inside", "kept\n", 0400);
  ASSERT_EQ(chmod((root + "/read-only").c_str(), 0555), 0);
  makeDirs(root + "/shared");
  ASSERT_EQ(chmod((root + "/shared").c_str(), 03777), 0);

  // Times to the nanosecond, set last, folders after their contents.
  setTimes(root + "/small", 1'600'000'000'123'456'789, 1'500'000'000'987'654'321);
  setTimes(root + "/link", 1'400'000'000'000'000'001, 1'400'000'000'000'000'002);
  setTimes(root + "/docs/deep", 1'300'000'000'000'000'003, 1'300'000'000'000'000'004);
  setTimes(root + "/read-only", 1'200'000'000'000'000'005, 1'200'000'000'000'000'006);
  setTimes(root, 1'100'000'000'000'000'007, 1'100'000'000'000'000'008);
}

TEST(TreeCopy, KeepsEveryEntryWithItsMetadataOnAnyNumberOfThreads) {
  TempDir dir;
  makeTree(dir / "source");
  // Read once first: its files' access times then stand still (relatime).
  describe(dir / "source");
  const auto source = describe(dir / "source");
  ASSERT_GT(source.size(), 500u);
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    const std::string copy = dir / ("copy" + std::to_string(threads));
    TreeCopy::copy(dir / "source", copy, threads);
    EXPECT_EQ(describe(copy), source);

    // The holes stay holes: about 1 MiB stored of the 16.
    struct stat st;
    ASSERT_EQ(stat((copy + "/sparse").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 16 << 20);
    EXPECT_LT(st.st_blocks * 512, 2 << 20);
    // The three names are one file, apart from the source's.
    struct stat first, third;
    ASSERT_EQ(stat((copy + "/b").c_str(), &first), 0);
    ASSERT_EQ(stat((copy + "/docs/deep/c").c_str(), &third), 0);
    EXPECT_EQ(first.st_ino, third.st_ino);
    EXPECT_EQ(first.st_nlink, 3u);
  }
  EXPECT_EQ(describe(dir / "source"), source);  // the source is only read
}

// Between two file systems the system copies nothing itself: the bytes go
// through reads and writes, holes still kept.
TEST(TreeCopy, CopiesBetweenFileSystems) {
  TempDir dir;
  struct stat here, shared;
  if (stat(dir.path().c_str(), &here) != 0 || stat("/dev/shm", &shared) != 0 ||
      here.st_dev == shared.st_dev)
    GTEST_SKIP() << "needs /dev/shm on a file system of its own";
  makeTree(dir / "source");
  describe(dir / "source");  // its access times then stand still
  const auto source = describe(dir / "source");
  const std::string copy = "/dev/shm/halvorn-tree-copy-test-" + std::to_string(getpid());
  TreeCopy::copy(dir / "source", copy, 4);
  const auto copied = describe(copy);
  struct stat st;
  const bool sparse = stat((copy + "/sparse").c_str(), &st) == 0 && st.st_blocks * 512 < 2 << 20;
  removeTree(copy);
  EXPECT_EQ(copied, source);
  EXPECT_TRUE(sparse);
}

// An existing folder receives the copy (a copy is never nested in it), a
// single entry is copied as itself, and the path ends may carry slashes.
TEST(TreeCopy, CopiesIntoAnExistingFolderAndCopiesSingleEntries) {
  TempDir dir;
  makeDirs(dir / "source/sub");
  writeFile(dir / "source/sub/file", "data", 0640);
  makeDirs(dir / "existing", 0700);
  describe(dir / "source");  // its access times then stand still
  TreeCopy::copy(dir / "source/", dir / "existing/", 2);
  EXPECT_EQ(describe(dir / "existing"), describe(dir / "source"));

  writeFile(dir / "one", "one file", 0604);
  ASSERT_EQ(symlink("one", (dir / "one-link").c_str()), 0);
  describe(dir / "one");
  TreeCopy::copy(dir / "one", dir / "one-copy", 2);
  TreeCopy::copy(dir / "one-link", dir / "one-link-copy", 2);
  EXPECT_EQ(describe(dir / "one-copy"), describe(dir / "one"));
  EXPECT_EQ(describe(dir / "one-link-copy"), describe(dir / "one-link"));
}

// Each failure names its path, and nothing that was there is overwritten
// or reached through a link.
TEST(TreeCopy, RefusesWhatItMustNotTouch) {
  TempDir dir;
  makeDirs(dir / "source/sub");
  writeFile(dir / "source/sub/file", "new");
  makeDirs(dir / "elsewhere");
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "link-to-folder").c_str()), 0);
  makeDirs(dir / "holding/sub");
  writeFile(dir / "holding/sub/file", "old");
  writeFile(dir / "a-file", "untouched");

  const std::vector<std::tuple<std::string, std::string, int, std::string>> cases = {
      {dir / "missing", dir / "copy-of-missing", ENOENT, dir / "missing"},
      {dir / "source", dir / "link-to-folder", ENOTDIR, dir / "link-to-folder"},
      {dir / "source", dir / "a-file", ENOTDIR, dir / "a-file"},
      {dir / "source", dir / "holding", EEXIST, dir / "holding/sub"},
      {dir / "source", dir / "no/such/parent", ENOENT, dir / "no/such/parent"},
  };
  for (const auto& [from, to, number, named] : cases) {
    SCOPED_TRACE(to);
    try {
      TreeCopy::copy(from, to, 3);
      ADD_FAILURE() << "copied";
    } catch (const OSError& e) {
      EXPECT_EQ(e.number(), number) << e.what();
      EXPECT_NE(std::string(e.what()).find("'" + named + "'"), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(names(dir / "elsewhere").empty());
  EXPECT_EQ(readFile(dir / "holding/sub/file"), "old");
  EXPECT_EQ(readFile(dir / "a-file"), "untouched");
}

// A file listed as regular that is something else by the time it is opened
// (a named pipe nothing writes to, a folder) is refused by name at once,
// and nothing is made in its place.
TEST(TreeCopy, AFileThatIsNoLongerRegularWhenOpenedIsRefused) {
  TempDir dir;
  makeDirs(dir / "from");
  makeDirs(dir / "to");
  ASSERT_EQ(mkfifo((dir / "from/pipe").c_str(), 0600), 0);
  makeDirs(dir / "from/folder");
  UniqueFd from(open((dir / "from").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  UniqueFd to(open((dir / "to").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(from && to);
  for (const std::string name : {"pipe", "folder"}) {
    try {
      TreeCopy::copyFile(from.get(), name, to.get(), name, dir / ("from/" + name),
                         dir / ("to/" + name));
      ADD_FAILURE() << name << " copied";
    } catch (const RuntimeFailure& e) {
      EXPECT_EQ(e.message,
                "No longer a regular file when opened for copying: " + dir / ("from/" + name));
    }
  }
  EXPECT_TRUE(names(dir / "to").empty());
}

// The tool the engine runs: exit 0 on success, 1 with the failure on
// standard error (here a folder this user may not read), 2 for a wrong
// command line.
TEST(TreeCopy, ToolAnswersByItsExitStatus) {
  TempDir dir;
  makeDirs(dir / "source/closed");
  writeFile(dir / "source/open", "readable");
  writeFile(dir / "source/closed/secret", "not readable");
  const std::string tool = treeCopyTool();

  ProcessResult done = runProcess({tool, "--", dir / "source", dir / "copy"});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(readFile(dir / "copy/closed/secret"), "not readable");

  EXPECT_EQ(runProcess({tool, dir / "source"}).status, 2);

  if (!runningAsRoot()) GTEST_SKIP() << "needs root to run the tool as another user";
  ASSERT_EQ(chmod((dir / "source/closed").c_str(), 0700), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  ProcessResult refused = runProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                      "--clear-groups", tool, dir / "source", dir / "other"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "halvorn-tree-copy: [Errno 13] Permission denied: '" + (dir / "source/closed") + "'\n");
}

}  // namespace
