// The block device behind a mount and its file system's UUID, read under a
// root folder ("/" on the host, a fixture tree in tests), the way the engine
// names a volume's UUID:
// - the device is the one whose number the mount shows (sys/dev/block/<n>);
//   for btrfs, which shows an anonymous number, the device its source names
//   under /dev. Other sources are not taken at their word: a user's own file
//   system (FUSE) may name any device as its source;
// - the UUID is the file system's own ("UUID" as libblkid reads it from the
//   device), else the name of the device manager's link in /dev/disk/by-uuid
//   that leads to the device (for a user who may not read the device);
//   upper-cased.
#pragma once

#include "platform/linux_mount_table.h"

#include <QString>
#include <optional>

class LinuxVolumeIds {
 public:
  explicit LinuxVolumeIds(QString root = QStringLiteral("/"));

  // The kernel name of the mount's block device ("sdb1", "dm-0").
  std::optional<QString> deviceOf(const MountRecord& mount) const;
  // The UUID of the file system on the device with that kernel name.
  std::optional<QString> uuidOf(const QString& device) const;

 private:
  // Where the link at `relative` leads, relative to the root again; one hop,
  // lexically (an absolute target counts from the root).
  std::optional<QString> linkDestination(const QString& relative) const;
  bool exists(const QString& device) const;

  QString root_;  // ends in "/"
};
