#include "foundation/inventory.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "foundation/errors.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;

const Files::Check none = [] {};

// {} (JSON::object() without members reads as the member accessor).
JSON emptyObject() {
  return JSON(JSON::Object());
}

std::vector<std::string> keys(const JSON& inventory) {
  std::vector<std::string> out;
  for (const auto& [key, value] : *inventory.object()) out.push_back(key);
  return out;
}

std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeFailure& e) {
    return e.message;
  }
  return "(no failure)";
}

// A folder "a" holding "b.txt" (with an extended attribute) and "d/e", and a
// link "c" to "a".
void makeFixture(const TempDir& dir) {
  makeDirs(dir / "root/a/d", 0750);
  writeFile(dir / "root/a/b.txt", "hello", 0640);
  writeFile(dir / "root/a/d/e", "");
  ASSERT_EQ(setxattr((dir / "root/a/b.txt").c_str(), "user.tag", "blue", 4, 0), 0);
  ASSERT_EQ(symlink("a", (dir / "root/c").c_str()), 0);
  chmod((dir / "root").c_str(), 0700);
}

TEST(Inventory, DescribesEveryEntryWithoutFollowingLinks) {
  TempDir dir;
  makeFixture(dir);
  int checks = 0;
  const JSON inventory = Files::inventory(dir / "root", [&] { ++checks; }, {.threads = 1}).json();
  EXPECT_EQ(keys(inventory), (std::vector<std::string>{".", "a", "a/b.txt", "a/d", "a/d/e", "c"}));
  // One per entry, and for each file one before its first read and one after each read that
  // gave bytes.
  EXPECT_EQ(checks, 6 + 2 + 1);
  EXPECT_EQ(*inventory.get("."),
            JSON::object({{"mode", 0700}, {"type", "directory"}, {"xattrs", emptyObject()}}));
  EXPECT_EQ(*inventory.get("a/b.txt"),
            JSON::object({{"mode", 0640},
                          {"type", "file"},
                          {"size", 5},
                          {"sha256", SHA256Hex::of("hello")},
                          {"xattrs", JSON::object({{"user.tag", SHA256Hex::of("blue")}})}}));
  EXPECT_EQ(
      *inventory.get("c"),
      JSON::object({{"mode", 0777}, {"type", "link"}, {"target", "a"}, {"xattrs", emptyObject()}}));
  EXPECT_EQ(*inventory.get("a/d/e")->getString("sha256"), SHA256Hex::of(""));
  EXPECT_EQ(Files::xattrs(dir / "root/a/b.txt"), *inventory.get("a/b.txt")->get("xattrs"));
}

TEST(Inventory, RootsThatAreNoFolder) {
  TempDir dir;
  writeFile(dir / "file", "x", 0600);
  ASSERT_EQ(symlink(dir.path().c_str(), (dir / "link").c_str()), 0);
  EXPECT_EQ(keys(Files::inventory(dir / "file", none).json()), (std::vector<std::string>{"."}));
  const JSON link = Files::inventory(dir / "link", none).json();
  EXPECT_EQ(keys(link), (std::vector<std::string>{"."}));
  EXPECT_EQ(*link.get(".")->getString("target"), dir.path());
  try {
    Files::inventory(dir / "missing", none);
    FAIL();
  } catch (const OSError& e) {
    EXPECT_EQ(e.number(), ENOENT);
  }
}

TEST(Inventory, ComparisonSeesEveryKindOfChange) {
  TempDir dir;
  makeFixture(dir);
  const std::string root = dir / "root";
  const Files::Inventory beforeTree = Files::inventory(root, none);
  const JSON before = beforeTree.json();
  EXPECT_EQ(Files::compareInventories(before, Files::inventory(root, none).json()),
            (Files::InventoryComparison{true, 0}));

  struct Change {
    std::string name;
    std::function<void()> apply, undo;
  };
  const std::vector<Change> changes = {
      {"content", [&] { writeFile(root + "/a/b.txt", "hellO", 0640); },
       [&] { writeFile(root + "/a/b.txt", "hello", 0640); }},
      {"mode", [&] { chmod((root + "/a/d").c_str(), 0755); },
       [&] { chmod((root + "/a/d").c_str(), 0750); }},
      {"attribute value", [&] { setxattr((root + "/a/b.txt").c_str(), "user.tag", "red!", 4, 0); },
       [&] { setxattr((root + "/a/b.txt").c_str(), "user.tag", "blue", 4, 0); }},
      {"new attribute", [&] { setxattr((root + "/a/d").c_str(), "user.more", "", 0, 0); },
       [&] { removexattr((root + "/a/d").c_str(), "user.more"); }},
      {"link target",
       [&] {
         unlink((root + "/c").c_str());
         symlink("a/d", (root + "/c").c_str());
       },
       [&] {
         unlink((root + "/c").c_str());
         symlink("a", (root + "/c").c_str());
       }},
      {"new file", [&] { writeFile(root + "/a/d/f", ""); },
       [&] { unlink((root + "/a/d/f").c_str()); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    change.apply();
    const Files::Inventory tree = Files::inventory(root, none);
    const JSON after = tree.json();
    EXPECT_EQ(Files::compareInventories(before, after), (Files::InventoryComparison{false, 0}));
    EXPECT_EQ(Files::compareInventories(after, before), (Files::InventoryComparison{false, 0}));
    EXPECT_EQ(Files::compareInventories(beforeTree, tree), (Files::InventoryComparison{false, 0}));
    EXPECT_EQ(Files::compareInventories(tree, beforeTree), (Files::InventoryComparison{false, 0}));
    for (unsigned threads : {1u, 4u})
      EXPECT_EQ(Files::compareWithTree(beforeTree, root, none, {.threads = threads}),
                (Files::InventoryComparison{false, 0}));
    change.undo();
    EXPECT_TRUE(Files::compareInventories(before, Files::inventory(root, none).json()).matches);
    EXPECT_TRUE(Files::compareInventories(beforeTree, Files::inventory(root, none)).matches);
    EXPECT_TRUE(Files::compareWithTree(beforeTree, root, none).matches);
  }

  // Keys pair up by canonical equivalence, in both forms.
  for (const char* name : {"n1/caf\xc3\xa9", "n2/cafe\xcc\x81"}) {
    makeDirs(dir / name);
    chmod((dir / name).c_str(), 0700);
  }
  const Files::Inventory composed = Files::inventory(dir / "n1", none);
  const Files::Inventory decomposed = Files::inventory(dir / "n2", none);
  EXPECT_EQ(Files::compareInventories(composed, decomposed), (Files::InventoryComparison{true, 0}));
  EXPECT_EQ(Files::compareWithTree(decomposed, dir / "n1", none),
            (Files::InventoryComparison{true, 0}));
  EXPECT_EQ(Files::compareInventories(Files::Inventory::fromJSON(decomposed.json()), composed),
            (Files::InventoryComparison{true, 0}));
}

TEST(Inventory, QuarantineDifferencesAreNoticesOnly) {
  const auto entry = [](JSON xattrs) {
    JSON e = JSON::object(
        {{"mode", 0644}, {"type", "file"}, {"size", 1}, {"sha256", SHA256Hex::of("x")}});
    if (!xattrs.isNull()) e.set("xattrs", std::move(xattrs));
    return e;
  };
  // Documents compared as they are, and held compactly (entries of other
  // shapes kept whole), give one answer.
  const auto compare = [](const JSON& x, const JSON& y) {
    const Files::InventoryComparison result = Files::compareInventories(x, y);
    EXPECT_EQ(
        Files::compareInventories(Files::Inventory::fromJSON(x), Files::Inventory::fromJSON(y)),
        result);
    return result;
  };
  const JSON q1 = JSON::object({{Files::quarantineXattr, "1"}});
  const JSON q2 = JSON::object({{Files::quarantineXattr, "2"}, {"user.k", "v"}});
  const JSON a = JSON::object(
      {{"x", entry(q1)}, {"y", entry(JSON::object({{"user.k", "v"}}))}, {"z", entry({})}});
  const JSON b = JSON::object({{"x", entry({})}, {"y", entry(q2)}, {"z", entry(emptyObject())}});
  EXPECT_EQ(compare(a, b), (Files::InventoryComparison{true, 2}));

  // Notices are counted on every common entry, also after a mismatch.
  JSON c = b;
  c.set("w", entry({}));
  EXPECT_EQ(compare(a, c), (Files::InventoryComparison{false, 2}));
  JSON d = b;
  d.object()->erase("z");
  EXPECT_EQ(compare(a, d), (Files::InventoryComparison{false, 2}));
  // An entry that is not an object counts as the empty entry.
  EXPECT_EQ(compare(JSON::object({{"x", 5}}), JSON::object({{"x", emptyObject()}})),
            (Files::InventoryComparison{true, 0}));
  EXPECT_EQ(compare(JSON::object({{"x", entry({})}}), JSON::object({{"x", emptyObject()}})),
            (Files::InventoryComparison{false, 0}));
}

TEST(Inventory, RecordedAttributeNames) {
  const struct {
    std::string list;
    std::vector<std::string> recorded;
  } cases[] = {
      {"com.apple.provenance\0"s, {}},
      {"user.b\0\0com.apple.provenance\0com.apple.quarantine\0user.a\0"s,
       {"user.b", "com.apple.quarantine", "user.a"}},
      // XFS shows the administrator each access control list twice.
      {"trusted.SGI_ACL_FILE\0system.posix_acl_access\0"
       "trusted.SGI_ACL_DEFAULT\0system.posix_acl_default\0"s,
       {"system.posix_acl_access", "system.posix_acl_default"}},
      // Only those two names are the list's own.
      {"trusted.SGI_ACL\0trusted.sgi_acl_file\0user.SGI_ACL_FILE\0trusted.SGI_ACL_FILE2\0"s,
       {"trusted.SGI_ACL", "trusted.sgi_acl_file", "user.SGI_ACL_FILE", "trusted.SGI_ACL_FILE2"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Files::recordedXattrNames(c.list, "f"), c.recorded) << c.list;
  EXPECT_EQ(failureOf([] { Files::recordedXattrNames("user.\xff\0"s, "/x/f"); }),
            "Extended attribute name is not valid UTF-8 on /x/f");
  EXPECT_EQ(
      failureOf([] { Files::recordedXattrNames("user.\xc3\xa9\0user.e\xcc\x81\0"s, "f"); }),
      "Canonically equivalent extended attribute names user.e\xcc\x81 and user.\xc3\xa9 on f");
}

TEST(Inventory, RefusesWhatItCannotRecord) {
  TempDir dir;
  makeDirs(dir / "pipe");
  ASSERT_EQ(mkfifo((dir / "pipe/fifo").c_str(), 0600), 0);
  EXPECT_EQ(failureOf([&] { Files::inventory(dir / "pipe", none); }),
            "Unsupported special file in source: " + dir / "pipe/fifo" + " (FIFO)");

  // Linux names are bytes: a name that is no text, or two names that are the
  // same text, would merge entries and drop a file from verification.
  makeDirs(dir / "bytes/sub");
  writeFile(dir / "bytes/sub/bad\xff", "");
  EXPECT_EQ(failureOf([&] { Files::inventory(dir / "bytes", none); }),
            "File name is not valid UTF-8 in source: " + dir / "bytes/sub/bad\\xFF");
  // Every such name of the tree is named at once, in code-point order, also
  // below a folder whose own name is no text, and the equivalent names of
  // the same tree wait until they are renamed.
  makeDirs(dir / "bytes/\xfe dir");
  writeFile(dir / "bytes/\xfe dir/x\xc3", "");
  writeFile(dir / "bytes/caf\xc3\xa9", "");
  writeFile(dir / "bytes/cafe\xcc\x81", "");
  EXPECT_EQ(failureOf([&] { Files::inventory(dir / "bytes", none); }),
            "File name is not valid UTF-8 in source: " + dir / "bytes/\\xFE dir" + ", " +
                dir / "bytes/\\xFE dir/x\\xC3" + ", " + dir / "bytes/sub/bad\\xFF");
  // Past twenty, the rest are counted.
  makeDirs(dir / "many");
  for (int i = 0; i < 25; ++i) writeFile(dir / "many/" + std::to_string(i + 10) + "\xff", "");
  std::string shown;
  for (int i = 0; i < 20; ++i)
    shown += (i ? ", " : "") + dir / "many/" + std::to_string(i + 10) + "\\xFF";
  EXPECT_EQ(failureOf([&] { Files::inventory(dir / "many", none); }),
            "File name is not valid UTF-8 in source: " + shown + " and 5 more");
  makeDirs(dir / "forms");
  writeFile(dir / "forms/caf\xc3\xa9", "composed");
  writeFile(dir / "forms/cafe\xcc\x81", "decomposed");
  EXPECT_EQ(failureOf([&] { Files::inventory(dir / "forms", none); }),
            "Canonically equivalent file names in source: " + dir / "forms/cafe\xcc\x81" + " and " +
                dir / "forms/caf\xc3\xa9");
  // A singleton decomposition reaches an ASCII name (KELVIN SIGN is K).
  makeDirs(dir / "kelvin");
  writeFile(dir / "kelvin/K", "");
  writeFile(dir / "kelvin/\xe2\x84\xaa", "");
  EXPECT_NE(
      failureOf([&] { Files::inventory(dir / "kelvin", none); }).find("Canonically equivalent"),
      std::string::npos);
  // Names in different folders may be the same text.
  makeDirs(dir / "apart/x");
  writeFile(dir / "apart/caf\xc3\xa9", "");
  writeFile(dir / "apart/x/cafe\xcc\x81", "");
  EXPECT_EQ(Files::inventory(dir / "apart", none).size(), 4u);
}

// A failure to read an entry names it and says why.
TEST(Inventory, AnEntryThatCannotBeReadIsNamedWithItsCause) {
  TempDir dir;
  makeDirs(dir / "socket");
  const std::string socketPath = dir / "socket/s";
  const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(listening);
  EXPECT_EQ(failureOf([&] { Files::inventory(dir / "socket", none); }),
            "Unsupported special file in source: " + socketPath + " (socket)");

  // A file the account may not read: its name and the real cause, not "No
  // such file or directory". Root reads every file, so the inventory runs in
  // a child that has given root up.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  makeDirs(dir / "locked");
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0755), 0);
  writeFile(dir / "locked/open", "x");
  ASSERT_EQ(::chmod((dir / "locked/open").c_str(), 0644), 0);
  writeFile(dir / "locked/secret", "x");
  ASSERT_EQ(::chmod((dir / "locked/secret").c_str(), 0), 0);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Whatever happens, the child ends here and never runs further tests.
    std::string said;
    try {
      ::close(report[0]);
      if (::geteuid() == 0 &&
          (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
        _exit(3);
      said = failureOf([&] { Files::inventory(dir / "locked", none, {.threads = 1}); });
      said += "\n" + failureOf([&] { Files::sha(dir / "locked/secret", none); });
    } catch (const std::exception& e) {
      said = std::string("other: ") + e.what();
    } catch (...) {
      _exit(5);
    }
    const bool written =
        ::write(report[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
    _exit(written ? 0 : 4);
  }
  ::close(report[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string unreadable =
      "Unreadable file in source: " + dir / "locked/secret" + " (Permission denied)";
  EXPECT_EQ(said, unreadable + "\n" + unreadable);
}

TEST(Inventory, ThrowingCheckPassesThrough) {
  TempDir dir;
  makeFixture(dir);
  int calls = 0;
  EXPECT_THROW(Files::inventory(dir / "root",
                                [&] {
                                  if (++calls == 4) throw Cancelled();
                                }),
               Cancelled);
}

// A tree of nested folders, links, attributes, empty, small and
// multi-block files, enough entries to keep several threads busy.
void makeWideTree(const std::string& root) {
  for (int folder = 0; folder < 6; ++folder) {
    const std::string sub = root + "/f" + std::to_string(folder) + "/g";
    makeDirs(sub);
    for (int file = 0; file < 40; ++file)
      writeFile(sub + "/" + std::to_string(file), std::string(file * 97, char('a' + folder)));
    ASSERT_EQ(symlink("g/0", (root + "/f" + std::to_string(folder) + "/link").c_str()), 0);
    ASSERT_EQ(setxattr((sub + "/1").c_str(), "user.n", "v", 1, 0), 0);
  }
  writeFile(root + "/big", std::string(3 * Files::hashBlock + 5, 'z'));
}

TEST(Inventory, SeveralThreadsGiveTheBytesAndFirstFailureOfOne) {
  TempDir dir;
  makeWideTree(dir / "tree");
  const std::string one = Files::inventory(dir / "tree", none, {.threads = 1}).json().pretty();
  for (unsigned threads : {2u, 8u})
    EXPECT_EQ(Files::inventory(dir / "tree", none, {.threads = threads}).json().pretty(), one)
        << threads;

  // Failures found on the walking thread (a named pipe) and on the reading
  // threads (an attribute name that is no text), spread through the walk:
  // whichever comes first in walk order is the one reported.
  for (int folder = 0; folder < 6; folder += 2) {
    const std::string file = dir / "tree/f" + std::to_string(folder) + "/g/7";
    if (setxattr(file.c_str(), "user.\xff", "v", 1, 0) != 0)
      GTEST_SKIP() << "this file system refuses attribute names that are no UTF-8";
    ASSERT_EQ(mkfifo((dir / "tree/f" + std::to_string(folder + 1) + "/g/fifo").c_str(), 0600), 0);
  }
  const std::string first =
      failureOf([&] { Files::inventory(dir / "tree", none, {.threads = 1}); });
  ASSERT_NE(first, "(no failure)");
  for (unsigned threads : {2u, 8u})
    for (int round = 0; round < 5; ++round)
      EXPECT_EQ(failureOf([&] { Files::inventory(dir / "tree", none, {.threads = threads}); }),
                first)
          << threads;
}

// A backup compares its staged copy and the source read again with one
// inventory on two threads at once. A file added to both is looked up on
// each and found on neither; keys in another normal form than the one looked
// up are still found. (Run under ThreadSanitizer by the "tsan" label.)
TEST(Inventory, TwoThreadsCompareTreesWithOneInventoryAtOnce) {
  TempDir dir;
  for (const std::string& root : {dir / "source", dir / "copy"}) {
    makeDirs(root + "/cafe\xcc\x81");
    writeFile(root + "/cafe\xcc\x81/a.txt", "alpha");
    chmod(root.c_str(), 0700);
  }
  const Files::Inventory first = Files::inventory(dir / "source", none);
  for (const std::string& root : {dir / "source", dir / "copy"})
    writeFile(root + "/late.txt", "new");
  Files::InventoryComparison source, copy;
  std::thread rereading([&] { source = Files::compareWithTree(first, dir / "source", none); });
  copy = Files::compareWithTree(first, dir / "copy", none);
  rereading.join();
  for (const Files::InventoryComparison* comparison : {&source, &copy}) {
    EXPECT_FALSE(comparison->matches);
    EXPECT_EQ(Files::describeDifference(*comparison), "late.txt (added)");
  }
  EXPECT_TRUE(first.find("caf\xc3\xa9"));
  EXPECT_TRUE(first.find("caf\xc3\xa9/a.txt"));
  EXPECT_FALSE(first.find("late.txt"));
}

// The walk lists the whole tree before the first entry is described; a file
// it listed that is something else by the time it is looked at is described
// as what it is then, on every thread count.
TEST(Inventory, AFileReplacedAfterTheListingIsDescribedAsItIsThen) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> replace;
    std::string expected;  // the entry's "type", or the failure
  };
  const std::vector<Case> cases = {
      {"link", [](const std::string& p) { ASSERT_EQ(symlink("a", p.c_str()), 0); }, "link"},
      {"folder", [](const std::string& p) { makeDirs(p); }, "directory"},
      {"pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "Unsupported special file in source: root/b (FIFO)"},
  };
  for (const Case& c : cases)
    for (unsigned threads : {1u, 4u}) {
      TempDir dir;
      makeDirs(dir / "root");
      writeFile(dir / "root/a", "a");
      writeFile(dir / "root/b", "b");
      bool replaced = false;
      const auto check = [&] {
        if (replaced) return;
        replaced = true;
        ASSERT_EQ(::unlink((dir / "root/b").c_str()), 0);
        c.replace(dir / "root/b");
      };
      std::string got;
      try {
        const JSON inventory = Files::inventory(dir / "root", check, {.threads = threads}).json();
        got = *inventory.get("b")->getString("type");
      } catch (const RuntimeFailure& e) {
        got = e.message;
        if (const auto at = got.find(dir.path() + "/"); at != std::string::npos)
          got.erase(at, dir.path().size() + 1);
      }
      EXPECT_EQ(got, c.expected) << c.name << " " << threads;
    }
}

TEST(Inventory, ACancelStopsEveryThread) {
  TempDir dir;
  makeDirs(dir / "tree");
  for (int i = 0; i < 16; ++i)
    writeFile(dir / "tree/" + std::to_string(i), std::string(8 * Files::hashBlock, 'x'));
  std::atomic<int> calls = 0;
  EXPECT_THROW(Files::inventory(dir / "tree",
                                [&] {
                                  if (++calls == 3) throw Cancelled();
                                },
                                {.threads = 4}),
               Cancelled);
  // Returning means every reading thread has stopped and released its file.
  EXPECT_EQ(calls, 3);
}

}  // namespace
