// Volume facts on Linux, from the kernel's views under a root folder ("/" on
// the host, a fixture tree in tests): the mount table (proc/self/mountinfo),
// the block devices in sysfs, the file systems' own UUIDs and labels, and
// statvfs for space.
//
// A volume's facts:
// - uuid and name: the file system's UUID (upper case) and label; a volume
//   without a label is named after its mount point's last component;
// - device: the node of its block device ("/dev/sdb1", "/dev/dm-0");
// - internalDisk: false when every disk beneath it is removable or attached
//   through USB, MMC or Thunderbolt, true otherwise; absent when the file
//   system has no block device (a memory or network file system);
// - fileVault: the device or one beneath it is a dm-crypt mapping;
// - locked: a LUKS container that no mapping has opened;
// - writable: mounted read-write on a file system that is not read-only.
#pragma once

#include <string>

#include "foundation/platform/linux/linux_root.h"
#include "foundation/platform/platform.h"

class LinuxVolumes : public Volumes {
 public:
  explicit LinuxVolumes(std::string root = "/");

  // The mounts inside /media, /run/media and /mnt (where the desktop and the
  // administrator mount drives) that show a whole file system, one per mount
  // point and one per file system (the first in table order of a drive also
  // bound elsewhere), in code-point order of the mount point's last component.
  std::vector<VolumeInfo> mounted() override;
  // By path (text starting with "/"): the mount holding the path, links
  // resolved (the longest mount point that is the path or a parent of it).
  // By UUID (hexadecimal digits and dashes, compared upper-cased): the block
  // device whose file system or LUKS container has it, with its mount when
  // mounted. Anything else is absent.
  std::optional<VolumeInfo> info(const std::string& id) override;
  // statvfs of the path.
  std::optional<std::pair<std::int64_t, std::int64_t>> usage(const std::string& path) override;
  // "/media", "/run/media" and "/mnt" (of the host, whatever the root).
  std::vector<std::string> driveFolders() override;

  const LinuxRoot& root() const { return root_; }

 private:
  LinuxRoot root_;
};

// Whether id has the shape of a file system UUID: 1 to 64 hexadecimal digits
// and dashes, with at least one digit.
bool isUuidShaped(std::string_view id);
