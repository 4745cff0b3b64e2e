// The Linux platform: the services of a backup run, a restore test and
// ejection answered from the host's kernel views (see linux_volumes.h),
// read under a root folder that tests point at a fixture tree.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/platform/common_platform.h"
#include "foundation/platform/linux/linux_volumes.h"

class LinuxPlatform : public CommonPlatform {
 public:
  explicit LinuxPlatform(std::string root = "/");

  Volumes& volumes() override { return volumes_; }
  // The root folder the host's facts are read under.
  const LinuxRoot& root() const { return volumes_.root(); }
  // The volume of the mount holding path (links resolved) must be internal
  // and dm-crypt encrypted. A path that does not exist, or that no mount
  // holds: "Unable to locate internal staging volume"; a mount without a
  // block device: Disconnected "Unable to identify the volume"; otherwise
  // "Internal staging requires an internal volume encrypted with dm-crypt
  // (for example LUKS)".
  void encryptedLocal(const std::string& path) override;
  // Whether a process (proc/<pid>/cmdline) runs one of the former edition's
  // scripts; "Cannot check for an existing backup process" when proc cannot
  // be listed.
  bool legacyBusy() override;
  // Whether a loop device's backing file (sys/block/loop*/loop/backing_file),
  // links resolved, is path with its links resolved; "Cannot establish
  // whether the vault is mounted" when sys/block cannot be listed.
  bool vaultMounted(const std::string& path) override;
  // "<halvorn-tree-copy> -- source destination": the engine's own tree copy
  // (copyTreeWithOwnTool, see foundation/tree_copy.h).
  std::vector<std::string> copyTreeCommand(const std::string& source,
                                           const std::string& destination) override;
  // "/bin/sync -f -- mount": a sync of the drive's file system, which fails
  // on the file system's writeback errors.
  std::vector<std::string> flushCommand(const std::string& mount) override;
  // The steps of LinuxEject (unmount, lock, power off; or umount) within the
  // ejection time-out.
  std::optional<EjectOutcome> ejectVolume(const std::string& device) override;
  // "udisksctl" where the disk manager's tool is installed, else "umount".
  std::string ejectToolName() override;
  // "Ejecting <device> timed out after 90 seconds" (Eject::timedOutText).
  std::string ejectTimeoutText(const std::string& device) override;

 private:
  LinuxVolumes volumes_;
};
