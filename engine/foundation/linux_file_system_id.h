// The identity a file system (or an encrypted container) writes into its own
// first blocks: its kind, UUID and label. Read from the device where the
// engine may read it (as the administrator, or without a device manager);
// otherwise taken from the links the device manager keeps in /dev/disk
// ("by-uuid", "by-label"), which every user can read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/linux_root.h"

struct FileSystemId {
  // "ext" (ext2/3/4), "btrfs", "xfs", "vfat", "exfat", "crypto_LUKS", or
  // empty when only the device manager's links named the UUID.
  std::string type;
  std::string uuid;                  // upper case; never empty
  std::optional<std::string> label;  // absent when empty or not UTF-8

  bool isLuks() const { return type == "crypto_LUKS"; }
  bool operator==(const FileSystemId&) const = default;
};

namespace FileSystemIds {

// Reads up to length bytes at an offset of the device; fewer (or none) at its end.
using BlockReader = std::function<std::string(std::uint64_t offset, std::size_t length)>;

// The identity in the first blocks, checked in the order LUKS, ext, btrfs,
// xfs, exFAT, FAT (a FAT boot sector left before another file system does
// not count); absent for anything else, or a file system without a UUID.
std::optional<FileSystemId> fromBlocks(const BlockReader& read);

// The identity of a block device: its first blocks at root/dev/<node>, else
// the by-uuid and by-label links that point at it.
std::optional<FileSystemId> ofDevice(const LinuxRoot& root, const std::string& name);

}  // namespace FileSystemIds
