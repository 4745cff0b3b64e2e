// Ejecting a drive on Linux: the tool runs that unmount the volume of a
// block device and detach its disk, and the process that keeps it busy when
// unmounting fails. Everything is read under a root folder ("/" on the host).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/linux_root.h"

namespace LinuxEject {

inline constexpr const char* udisksctlPath = "/usr/bin/udisksctl";
inline constexpr const char* umountPath = "/bin/umount";

// The argument lists to run, in order, to eject the volume of device (its
// node path, "/dev/sdb1"); empty when the host knows no such device.
// With the disk manager's tool (usr/bin/udisksctl under the root): unmount
// the device's file system, lock the LUKS container beneath it when it is an
// open mapping, then power off its disks when they are external and hold no
// other mounted volume. Without it:
// "/bin/umount --" each mount point of the device's file system, the latest
// mount first. Devices are named through "--block-device=<node>" and mount
// points follow "--", so neither can be read as an option.
std::vector<std::vector<std::string>> commands(const LinuxRoot& root, const std::string& device);

// The mount points of the device's file system, in mount order.
std::vector<std::string> mountPoints(const LinuxRoot& root, const std::string& device);

// Names the first process that keeps one of the device's mount points busy,
// in the disk tool's own words: "Unmount of <mount> dissented by PID <n>
// (<path>)"; absent when no process is seen using it.
std::optional<std::string> dissent(const LinuxRoot& root, const std::string& device);

}  // namespace LinuxEject
