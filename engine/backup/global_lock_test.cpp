/*
 * Exercises taking, refusing and giving up the global lock in temporary folders, with real flock
 * calls except where a replacement sets a chosen errno. A lock held elsewhere gives an empty
 * result, while the other failures tried here throw OSError naming global.lock.
 */
#include "backup/global_lock.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

#include "backup/engine_test_platform.h"
#include "foundation/errors.h"
#include "foundation/subprocess.h"
#include "test_support.h"

namespace {

// A plain function pointer, as HeldLock::LockCall is, carries no state, so the errno is fixed at
// compile time.
template <int error>
int failingLock(int, int) {
  errno = error;
  return -1;
}

TEST(GlobalLock, OnlyALockHeldElsewhereIsBusy) {
  TempDir dir;
  auto first = GlobalLock::tryAcquire(dir.path());
  ASSERT_TRUE(first);
  // flock locks belong to the open file, so a second open conflicts even within one process.
  EXPECT_FALSE(GlobalLock::tryAcquire(dir.path()));
  EXPECT_FALSE(GlobalLock::tryAcquire(dir.path(), failingLock<EWOULDBLOCK>));
  first.reset();
  EXPECT_TRUE(GlobalLock::tryAcquire(dir.path()));
}

TEST(GlobalLock, OtherLockFailuresAreErrorsWithTheirOwnText) {
  TempDir dir;
  for (const int error : {ENOLCK, EINVAL, EBADF}) {
    try {
      GlobalLock::tryAcquire(dir.path(), error == ENOLCK   ? failingLock<ENOLCK>
                                         : error == EINVAL ? failingLock<EINVAL>
                                                           : failingLock<EBADF>);
      ADD_FAILURE() << "taken despite errno " << error;
    } catch (const OSError& e) {
      EXPECT_EQ(e.number(), error);
      EXPECT_EQ(e.path(), dir / "global.lock");
    }
  }
}

TEST(GlobalLock, ThePlatformNamesTheFolderWhichIsMadeWhenMissing) {
  TempDir dir;
  TestPlatform platform;
  platform.lockFolder = dir / "a/b";
  auto lock = GlobalLock::tryAcquire(platform, dir / "state");
  ASSERT_TRUE(lock);
  EXPECT_TRUE(exists(dir / "a/b/global.lock"));
  EXPECT_FALSE(exists(dir / "state"));
  // Another state folder still collides, because the platform's folder decides.
  EXPECT_FALSE(GlobalLock::tryAcquire(platform, dir / "elsewhere"));
}

TEST(GlobalLock, ReleasingFromChildrenEndsTheLockAChildInherited) {
  TempDir dir;
  auto lock = GlobalLock::tryAcquire(dir.path());
  ASSERT_TRUE(lock);
  Subprocess::Setup setup;
  setup.arguments = {"/bin/sleep", "30"};
  setup.passedOn = {lock->fd()};
  Subprocess child = Subprocess::start(setup);
  // Closing alone would leave the lock with the sleeping child for up to 30 seconds.
  lock->releaseFromChildren();
  EXPECT_TRUE(GlobalLock::tryAcquire(dir.path()));
  child.stop({1, 0.01, 5, {}});
}

}  // namespace
