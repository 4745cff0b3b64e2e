#include "foundation/library_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "durability_record.h"
#include "foundation/errors.h"
#include "test_support.h"

namespace {

int errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const OSError& e) {
    return e.number();
  }
  return 0;
}

// Wherever a link stands in the library, a write through the open folders
// is refused with the link's error and nothing appears where it points.
TEST(LibraryFolder, NeverFollowsALinkBelowTheFolderItOpened) {
  TempDir dir;
  makeDirs(dir / "library/real", 0700);
  makeDirs(dir / "outside", 0700);
  ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "library/link").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "library").c_str(), (dir / "linked-library").c_str()), 0);
  const LibraryFolder library = LibraryFolder::open(dir / "library");

  const struct {
    const char* what;
    std::function<void()> action;
    int error;
  } cases[] = {
      // A folder opened without following a link: Linux says ENOTDIR.
      {"open a link", [&] { library.folder("link"); }, ENOTDIR},
      {"make over a link", [&] { library.make("link"); }, ENOTDIR},
      {"make a path that climbs", [&] { library.makePath("real/../link/x"); }, EINVAL},
      {"make a path through a link", [&] { library.makePath("link/x"); }, ENOTDIR},
      {"a name with a separator", [&] { library.writeDocument("link/doc.json", JSON(1)); }, EINVAL},
      {"open the library by a link", [&] { LibraryFolder::open(dir / "linked-library"); }, ENOTDIR},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.action), c.error) << c.what;
  EXPECT_TRUE(names(dir / "outside").empty());

  // The folders it makes and the documents it writes land where they should.
  library.makePath("real/a/./b").writeDocument("doc.json", JSON::object({{"k", 1}}));
  EXPECT_EQ(readFile(dir / "library/real/a/b/doc.json"), "{\n  \"k\" : 1\n}\n");
  EXPECT_EQ(fileMode(dir / "library/real/a/b/doc.json"), 0600);
  EXPECT_EQ(names(dir / "library/real/a/b"), std::vector<std::string>{"doc.json"});
  EXPECT_EQ(*library.folder("real").makePath("a/b").readDocument("doc.json"),
            JSON::object({{"k", 1}}));
  EXPECT_FALSE(library.readDocument("link"));
}

// A sync the drive fails is an error of the call that asked for it; the
// document stays as it was unless only the folder's sync after the rename
// failed.
TEST(LibraryFolder, ASyncThatFailsIsReported) {
  TempDir dir;
  makeDirs(dir / "library", 0700);
  const LibraryFolder library = LibraryFolder::open(dir / "library");
  library.writeDocument("doc.json", JSON("old"));
  const struct {
    std::string failing;
    int reported;
    JSON left;
  } cases[] = {
      {"syncFile library/doc.json.tmp", EIO, JSON("old")},
      {"rename library/doc.json", EXDEV, JSON("old")},
      {"syncFolder library", ENOSPC, JSON("new")},
  };
  for (const auto& c : cases) {
    library.writeDocument("doc.json", JSON("old"));
    {
      DurabilityRecord record(dir.path(), c.failing,
                              c.failing.rfind("syncFile", 0) == 0 ? EROFS : c.reported);
      EXPECT_EQ(errorOf([&] { library.writeDocument("doc.json", JSON("new")); }), c.reported)
          << c.failing;
      EXPECT_EQ(errorOf([&] { library.sync(); }), c.failing == "syncFolder library" ? ENOSPC : 0);
    }
    EXPECT_EQ(*library.readDocument("doc.json"), c.left) << c.failing;
    EXPECT_EQ(names(dir / "library"), std::vector<std::string>{"doc.json"}) << c.failing;
  }
  DurabilityRecord record(dir.path(), "syncFileSystem library");
  EXPECT_EQ(errorOf([&] { library.syncFileSystem(); }), EIO);
}

}  // namespace
