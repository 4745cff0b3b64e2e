// The block devices of a Linux host as sysfs shows them, named by their
// kernel names ("sdb1", "dm-0", "loop3"): where a mount's file system lives,
// which devices lie beneath a device (the slaves of a device-mapper device,
// the disk of a partition), whether it is external and whether it is
// encrypted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/platform/linux/linux_root.h"

struct MountEntry;

class BlockDevices {
 public:
  explicit BlockDevices(LinuxRoot root) : root_(std::move(root)) {}

  // Every block device (sys/class/block), in code-point order of the names.
  std::vector<std::string> all() const;
  // The device with the number "major:minor" (sys/dev/block).
  std::optional<std::string> byNumber(const std::string& number) const;
  // The device of a mount: by its number; for btrfs, which reports an
  // anonymous number, by its source (a device path under /dev). Other
  // sources are not taken at their word: a user's own file system (FUSE)
  // may name any device as its source.
  std::optional<std::string> ofMount(const MountEntry& mount) const;
  // The device for its node path ("/dev/sdb1", "/dev/mapper/luks-…" as a
  // link to "../dm-0"), looked up under the root's dev folder.
  std::optional<std::string> byNode(const std::string& node) const;

  // Whether name is a block device the host knows.
  bool exists(const std::string& name) const;
  // "/dev/" + name, with "!" (a "/" in a kernel name) written as "/".
  static std::string nodePath(const std::string& name);

  // The devices immediately beneath name: its slaves, and the disk of a partition.
  std::vector<std::string> lower(const std::string& name) const;
  // The devices immediately above name: its holders (open mappings on it).
  std::vector<std::string> holders(const std::string& name) const;
  // The disks at the bottom of name (name itself when nothing lies beneath).
  std::vector<std::string> physicalDisks(const std::string& name) const;
  // The whole disk of a partition; name itself when it is no partition.
  std::string wholeDisk(const std::string& name) const;

  // A dm-crypt mapping that encrypts ("CRYPT-" device-mapper UUID; integrity
  // and verity mappings, which the same tool makes, do not encrypt).
  bool isEncryptingMapping(const std::string& name) const;
  // name or any device beneath it is an encrypting dm-crypt mapping.
  bool encrypted(const std::string& name) const;
  // Every disk beneath name is removable, or attached through USB, MMC or
  // Thunderbolt, or behind a port the kernel marks as removable.
  bool external(const std::string& name) const;

 private:
  // The device's folder under sys/devices, relative to the root.
  std::optional<std::string> deviceFolder(const std::string& name) const;
  bool diskIsExternal(const std::string& disk) const;
  // The known devices listed in one of the device's folders ("slaves", "holders").
  std::vector<std::string> linked(const std::string& name, const char* folder) const;

  LinuxRoot root_;
};
