// The guards of one run: whether the run is still wanted (a cancel request)
// and whether its drive is still the one it chose (the mount path's device
// and inode, and the platform's mount of the drive entry). Every long step
// of the run calls them; they throw Cancelled or Disconnected and change
// nothing else.
//
// A cancel request is any of: the in-process flag (cancelled), the signal
// flag (engineSignalCancel) and the run's marker file "cancel-<run id>" in
// the state folder. While publishing, cancel requests and the identity of
// the drive are deferred by check(); verifyDrive() and checkIdentity() look
// at the drive whatever the phase. Used on the run's own thread only: the
// threads that read beside it never call them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/files.h"
#include "foundation/json.h"
#include "foundation/platform/platform.h"

// The stat identity of the chosen drive's mount path, taken at selection.
struct DriveIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const DriveIdentity&) const = default;
};

class RunGuards {
 public:
  // cancelMarker: the path of the run's "cancel-<run id>" marker; platform:
  // where verifyDrive asks for the drive entry's mount now.
  RunGuards(std::string cancelMarker, EnginePlatform& platform)
      : cancelMarker_(std::move(cancelMarker)), platform_(platform) {}
  RunGuards(const RunGuards&) = delete;
  RunGuards& operator=(const RunGuards&) = delete;

  const std::string& cancelMarker() const { return cancelMarker_; }

  // Takes mount as the run's drive with entry as its trusted-drive entry,
  // and records the mount path's device and inode. Disconnected "Drive
  // disconnected" when it cannot be looked at.
  void choose(std::string mount, JSON entry);

  // The check of every long step: nothing while publishing; Cancelled when a
  // cancel request is pending; then checkIdentity when a mount is set.
  void check();
  // The check between a running child's polls: check() without noting the
  // time of the last look.
  void stillWanted() const;
  // Disconnected "Drive disconnected" / "Drive disconnected or replaced" when
  // the mount path no longer has the recorded device and inode.
  void checkIdentity() const;
  // checkIdentity, then the platform's drive(driveCfg) must still be mount;
  // else Disconnected "Drive mount changed". Runs while publishing too.
  void verifyDrive() const;
  // The callback for the file primitives, which call it before every entry
  // and between reads: check() with its two stat calls (cancel marker, drive
  // identity) made at most once per checkInterval, the in-process flags on
  // every call. A cancel or an unplugged drive is still seen within a few
  // milliseconds; the stats no longer cost more than the reads between them.
  Files::Check checker() {
    return [this] { checkSoon(); };
  }
  void checkSoon();
  // True when a cancel request is pending (flag, signal or marker); ignores
  // publishing.
  bool cancelRequested() const;

  std::chrono::steady_clock::duration checkInterval = std::chrono::milliseconds(5);
  bool cancelled = false;  // a cancel request made inside the process
  // True from the start of publishing until it completed (and for the rest
  // of the run when publishing failed); defers cancellation.
  bool publishing = false;
  std::optional<std::string> mount;       // the chosen drive's mount path
  std::optional<DriveIdentity> identity;  // its device and inode at selection
  JSON driveCfg = JSON(JSON::Object{});   // the chosen trusted-drive entry

 private:
  std::string cancelMarker_;
  EnginePlatform& platform_;
  std::chrono::steady_clock::time_point lastCheck_;  // of the last check() that passed
};
