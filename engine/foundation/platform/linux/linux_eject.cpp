/*
 * Plans an ejection as argument lists and, once a step is refused, looks for the process in the
 * way; nothing here starts a tool or changes the host. commands(), mountPoints() and dissent()
 * read the mount table afresh on each call, so no state passes between them. commands() picks one
 * of two plans by what hasUdisks() answers. Its steps must run in the order given, because each
 * frees what a later one needs.
 */
#include "foundation/platform/linux/linux_eject.h"

#include <unistd.h>

#include <algorithm>

#include "foundation/platform/linux/linux_block_devices.h"
#include "foundation/platform/linux/linux_mounts.h"
#include "foundation/platform/linux/linux_processes.h"

namespace LinuxEject {
namespace {

std::vector<std::string> udisks(const char* verb, const std::string& name) {
  return {udisksctlPath, verb, "--no-user-interaction",
          "--block-device=" + BlockDevices::nodePath(name)};
}

// Whether a file system other than the one on device is mounted from the disk.
bool holdsOtherMount(const LinuxRoot& root, const BlockDevices& devices, const std::string& disk,
                     const std::string& device) {
  for (const auto& mount : readMounts(root)) {
    auto other = devices.ofMount(mount);
    // The plan is made while the volume is still mounted, so its own mounts are in the table and
    // must not count. With sdb1 being ejected and sdb2 also mounted, sdb2 gets past this line,
    // leads to sdb, and keeps that disk powered.
    if (!other || *other == device) continue;
    auto disks = devices.physicalDisks(*other);
    if (std::find(disks.begin(), disks.end(), disk) != disks.end()) return true;
  }
  return false;
}

}  // namespace

bool hasUdisks(const LinuxRoot& root) {
  std::string tool = root.path(udisksctlPath);
  // access() tests permission for the process's real user ID.
  return ::access(tool.c_str(), X_OK) == 0;
}

std::vector<std::string> mountPoints(const LinuxRoot& root, const std::string& device) {
  BlockDevices devices(root);
  std::vector<std::string> points;
  auto name = devices.byNode(device);
  if (!name) return points;
  for (const auto& mount : readMounts(root)) {
    // A path that appears twice is kept once, at its first position.
    if (devices.ofMount(mount) == name &&
        std::find(points.begin(), points.end(), mount.mountPoint) == points.end()) {
      points.push_back(mount.mountPoint);
    }
  }
  return points;
}

std::vector<std::vector<std::string>> commands(const LinuxRoot& root, const std::string& device) {
  BlockDevices devices(root);
  std::vector<std::vector<std::string>> runs;
  auto name = devices.byNode(device);
  if (!name) return runs;
  if (!hasUdisks(root)) {
    std::vector<std::string> points = mountPoints(root, device);
    // A later mount may lie inside an earlier one: /a stays busy until /a/b is gone.
    for (auto point = points.rbegin(); point != points.rend(); ++point) {
      runs.push_back({umountPath, "--", *point});
    }
    return runs;
  }
  runs.push_back(udisks("unmount", *name));
  // An open mapping is locked through the device beneath it, and only after the unmount, since a
  // mounted file system keeps the mapping in use.
  if (devices.isEncryptingMapping(*name)) {
    for (const auto& container : devices.lower(*name)) runs.push_back(udisks("lock", container));
  }
  // Only an external disk that holds no other mounted volume is powered off.
  if (devices.external(*name)) {
    for (const auto& disk : devices.physicalDisks(*name)) {
      if (!holdsOtherMount(root, devices, disk, *name)) runs.push_back(udisks("power-off", disk));
    }
  }
  return runs;
}

std::optional<std::string> dissent(const LinuxRoot& root, const std::string& device) {
  for (const auto& point : mountPoints(root, device)) {
    auto users = LinuxProcesses::usingFolder(root, point);
    if (!users.empty()) {
      return "Unmount of " + point + " dissented by PID " + std::to_string(users.front().pid) +
             " (" + users.front().path + ")";
    }
  }
  return std::nullopt;
}

bool unmounts(const std::vector<std::string>& step) {
  // Recognises the unmount step of either plan; the size is checked before step[1] is read.
  return !step.empty() && (step[0] == umountPath ||
                           (step[0] == udisksctlPath && step.size() > 1 && step[1] == "unmount"));
}

void appendLine(std::string& report, const std::string& text) {
  if (text.empty()) return;
  // A break goes only between texts: "a" then "b" gives "a\nb", and so does "a\n" then "b".
  if (!report.empty() && report.back() != '\n') report += '\n';
  report += text;
}

}  // namespace LinuxEject
