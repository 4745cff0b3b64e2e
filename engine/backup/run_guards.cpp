/*
 * Decides whether a run may go on from flags, a marker file and stat results, and stops it by
 * exception. checkSoon() leads through check() to stillWanted(), where a pending cancel wins over
 * a lost drive. Until choose() has recorded an identity, checkIdentity() returns quietly.
 */
#include "backup/run_guards.h"

#include <sys/stat.h>

#include "backup/signal_cancel.h"
#include "foundation/errors.h"
#include "foundation/text.h"

void RunGuards::choose(std::string chosen, JSON entry) {
  mount = std::move(chosen);
  driveCfg = std::move(entry);
  struct stat st;
  if (::stat(mount->c_str(), &st) != 0) throw Disconnected("Drive disconnected");
  identity =
      DriveIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool RunGuards::cancelRequested() const {
  if (cancelled || engineSignalCancel != 0) return true;
  struct stat st;
  return ::stat(cancelMarker_.c_str(), &st) == 0;
}

void RunGuards::check() {
  stillWanted();
  // Reached only when nothing was thrown, so a failed look never delays the next one made through
  // checkSoon().
  lastCheck_ = std::chrono::steady_clock::now();
}

void RunGuards::stillWanted() const {
  if (publishing) return;
  if (cancelRequested()) throw Cancelled();
  if (mount) checkIdentity();
}

void RunGuards::checkSoon() {
  if (publishing) return;
  if (cancelled || engineSignalCancel != 0) throw Cancelled();
  if (std::chrono::steady_clock::now() - lastCheck_ >= checkInterval) check();
}

void RunGuards::checkIdentity() const {
  if (!mount || !identity) return;
  struct stat st;
  if (::stat(mount->c_str(), &st) != 0) throw Disconnected("Drive disconnected");
  // Inode numbers are unique only within one device, so both must match: another file system
  // mounted here could show the same inode.
  if (static_cast<std::uint64_t>(st.st_dev) != identity->device ||
      static_cast<std::uint64_t>(st.st_ino) != identity->inode) {
    throw Disconnected("Drive disconnected or replaced");
  }
}

void RunGuards::verifyDrive() const {
  checkIdentity();
  const std::string now = platform_.drive(driveCfg);
  if (!mount || !Text::equal(*mount, now)) throw Disconnected("Drive mount changed");
}
