// The identity a file system (or an encrypted container) writes into its own
// first blocks: its kind, UUID and label, as libblkid reads them (the app
// reads a drive's UUID the same way, so both programs name a drive alike).
// Read from the device where the engine may read it (as the administrator,
// or without a device manager); otherwise taken from the links the device
// manager keeps in /dev/disk ("by-uuid", "by-label"), which every user can
// read.
#pragma once

#include <optional>
#include <string>

#include "foundation/platform/linux/linux_root.h"

struct FileSystemId {
  // The kind as libblkid names it ("ext4", "btrfs", "xfs", "vfat", "exfat",
  // "crypto_LUKS", …), or empty when only the device manager's links named
  // the UUID.
  std::string type;
  std::string uuid;                  // upper case; never empty
  std::optional<std::string> label;  // absent when empty or not UTF-8

  bool isLuks() const { return type == "crypto_LUKS"; }
  bool operator==(const FileSystemId&) const = default;
};

namespace FileSystemIds {

// The identity libblkid finds in the first blocks of a block device or an
// image file at path: absent when it cannot be read, holds no file system or
// container libblkid knows, holds signatures of more than one, or has no
// UUID.
std::optional<FileSystemId> probe(const std::string& path);

// The identity of a block device: its first blocks at root/dev/<node>, else
// the by-uuid and by-label links that point at it.
std::optional<FileSystemId> ofDevice(const LinuxRoot& root, const std::string& name);

}  // namespace FileSystemIds
