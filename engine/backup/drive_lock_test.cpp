/*
 * Exercises the drive lock on temporary folders: a second holder is refused, an absent or linked
 * library needs no lock, and other file types are rejected. Both holders live in one process,
 * which works because flock locks belong to the open file, so two separate opens compete.
 */
#include "backup/drive_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "foundation/errors.h"
#include "foundation/library_folder.h"
#include "test_support.h"

namespace {

const std::string busy = "A backup or another operation is running";

TEST(DriveLock, OneHolderPerLibraryWhateverTheLockFolder) {
  TempDir drive;
  const std::string library = drive / "Halvorn Backup";
  makeDirs(library, 0700);
  // The LibraryFolder is a temporary that ends with this statement, so the lock has to hold
  // without it.
  auto first = DriveLock::tryAcquire(LibraryFolder::open(library));
  ASSERT_TRUE(first);
  EXPECT_EQ(fileMode(library + "/.lock") & 0111, 0);
  EXPECT_FALSE(DriveLock::tryAcquire(LibraryFolder::open(library)));
  try {
    DriveLock::forLibrary(library, busy);
    ADD_FAILURE() << "taken twice";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.message, busy);
  }
  first.reset();
  EXPECT_TRUE(DriveLock::forLibrary(library, busy));
  // Both locks have ended by now, yet the file stays.
  EXPECT_EQ(names(library), std::vector<std::string>{".lock"});
}

TEST(DriveLock, NoLibraryFolderNeedsNoLock) {
  TempDir drive;
  EXPECT_FALSE(DriveLock::forLibrary(drive / "Halvorn Backup", busy));
  makeDirs(drive / "elsewhere");
  ASSERT_EQ(::symlink((drive / "elsewhere").c_str(), (drive / "Halvorn Backup").c_str()), 0);
  EXPECT_FALSE(DriveLock::forLibrary(drive / "Halvorn Backup", busy));
  // An empty target shows that no lock file was created through the link.
  EXPECT_TRUE(names(drive / "elsewhere").empty());
}

// Whatever stands at the lock file's name on a drive, the lock never opens
// anything through it.
TEST(DriveLock, OnlyARegularFileIsALockFile) {
  TempDir drive;
  makeDirs(drive / "outside");
  struct Case {
    const char* what;
    std::function<void(const std::string& at)> plant;
    int error;
  };
  // For the link and the folder the exclusive create meets EEXIST, and the second open fails with
  // ELOOP or EISDIR. The pipe opens and is refused by the type check with EINVAL.
  const Case cases[] = {
      {"link",
       [&](const std::string& at) {
         ASSERT_EQ(::symlink((drive / "outside/x").c_str(), at.c_str()), 0);
       },
       ELOOP},
      {"pipe", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, EINVAL},
      {"folder", [](const std::string& at) { makeDirs(at); }, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string library = drive / c.what;
    makeDirs(library);
    c.plant(library + "/.lock");
    try {
      DriveLock::tryAcquire(LibraryFolder::open(library));
      ADD_FAILURE() << "locked";
    } catch (const OSError& e) {
      EXPECT_EQ(e.number(), c.error);
      EXPECT_EQ(e.path(), library + "/.lock");
    }
  }
  // The planted link points at "outside/x", which does not exist; an open that followed it could
  // have created that file here.
  EXPECT_TRUE(names(drive / "outside").empty());
}

}  // namespace
