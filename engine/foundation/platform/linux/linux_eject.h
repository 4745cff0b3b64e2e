// Ejecting a drive on Linux: the tool runs that unmount the volume of a
// block device and detach its disk, and the process that keeps it busy when
// unmounting fails. Everything is read under a root folder ("/" on the host).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "foundation/platform/linux/linux_root.h"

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

// Whether the disk manager's tool (usr/bin/udisksctl under the root) can run.
bool hasUdisks(const LinuxRoot& root);

// The mount points of the device's file system, in mount order.
std::vector<std::string> mountPoints(const LinuxRoot& root, const std::string& device);

// Names the first process that keeps one of the device's mount points busy,
// in the disk tool's own words: "Unmount of <mount> dissented by PID <n>
// (<path>)"; absent when no process is seen using it.
std::optional<std::string> dissent(const LinuxRoot& root, const std::string& device);

// Whether a step of commands() unmounts (the step that a busy volume refuses).
bool unmounts(const std::vector<std::string>& step);

// Appends text to a report as a line of its own.
void appendLine(std::string& report, const std::string& text);

// Ejects the volume of device: runs the steps of commands() one after
// another through run(arguments, seconds left) -> std::optional<Result>,
// where Result is the ejection's tool outcome (code, stdout, stderr), all
// within one time-out. The first step that fails ends it with that step's
// code; a failed unmount adds dissent() to standard error. The outputs of
// every step run are joined line by line. Absent when the time-out passes.
// A device with nothing to eject answers code 1.
template <class Result, class Runner>
std::optional<Result> eject(const LinuxRoot& root, const std::string& device, const Runner& run,
                            double timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(timeout));
  Result all{};
  all.code = 0;
  const auto steps = commands(root, device);
  if (steps.empty()) {
    all.code = 1;
    all.stderr = "No mounted volume on " + device;
    return all;
  }
  for (const auto& step : steps) {
    const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    std::optional<Result> outcome = run(step, left);
    if (!outcome) return std::nullopt;
    appendLine(all.stdout, outcome->stdout);
    appendLine(all.stderr, outcome->stderr);
    if (outcome->code != 0) {
      all.code = outcome->code;
      if (unmounts(step)) {
        if (auto busy = dissent(root, device)) appendLine(all.stderr, *busy);
      }
      return all;
    }
  }
  return all;
}

}  // namespace LinuxEject
