/*
 * Reads sysfs through root_ and answers questions about block devices by kernel name. Mount
 * numbers and node paths are first turned into such a name, which must pass exists. From there
 * lower gives one step down, and collectDisks and anyEncrypting repeat it as far as maximumDepth:
 * external judges the disks found at the bottom, encrypted the devices met on the way. The class
 * keeps no answers between calls.
 */
#include "foundation/platform/linux/linux_block_devices.h"

#include <algorithm>

#include "foundation/fd.h"
#include "foundation/paths.h"
#include "foundation/platform/linux/linux_mounts.h"
#include "foundation/text.h"

namespace {

// Device stacks are a few levels deep; a deeper (or circular) tree is not
// followed further.
constexpr int maximumDepth = 16;

std::string blockFolder(const std::string& name) {
  return "sys/class/block/" + name;
}

// Names become part of a path under sys/class/block, so a "/" or ".." in one would lead to another
// folder.
bool isKernelName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The device-mapper target kinds that the dm-crypt tool sets up without
// encrypting anything.
bool isNonEncryptingKind(const std::string& kind) {
  return kind == "INTEGRITY" || kind == "VERITY" || kind == "SUBDEV";
}

void collectDisks(const BlockDevices& devices, const std::string& name, int depth,
                  std::vector<std::string>& disks) {
  std::vector<std::string> below = devices.lower(name);
  // At the depth limit the device itself counts as a disk, so a circular tree still ends and
  // yields a name. A disk reached by two ways is listed once.
  if (below.empty() || depth >= maximumDepth) {
    if (std::find(disks.begin(), disks.end(), name) == disks.end()) disks.push_back(name);
    return;
  }
  for (const auto& next : below) collectDisks(devices, next, depth + 1, disks);
}

bool anyEncrypting(const BlockDevices& devices, const std::string& name, int depth) {
  // Tested before the depth, so a device at the limit is still looked at, though nothing beneath
  // it is.
  if (devices.isEncryptingMapping(name)) return true;
  if (depth >= maximumDepth) return false;
  for (const auto& next : devices.lower(name)) {
    if (anyEncrypting(devices, next, depth + 1)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> BlockDevices::all() const {
  std::vector<std::string> names =
      root_.names("sys/class/block").value_or(std::vector<std::string>{});
  std::erase_if(names, [](const std::string& name) { return !isKernelName(name); });
  Text::sort(names);
  return names;
}

bool BlockDevices::exists(const std::string& name) const {
  // The name is checked first, before it is put into a path; the "dev" attribute then tells
  // whether the device is there.
  return isKernelName(name) && root_.attribute(blockFolder(name) + "/dev").has_value();
}

std::optional<std::string> BlockDevices::byNumber(const std::string& number) const {
  if (number.empty() || number.find('/') != std::string::npos) return std::nullopt;
  // The entry "8:17" may lead to a folder ending in "block/sdb/sdb1", whose last component is the
  // kernel name.
  auto folder = root_.resolve("sys/dev/block/" + number);
  if (!folder) return std::nullopt;
  std::string name = splitPath(*folder).second;
  return exists(name) ? std::optional<std::string>(name) : std::nullopt;
}

std::optional<std::string> BlockDevices::byNode(const std::string& node) const {
  std::string path = node;
  // Device manager links ("/dev/mapper/luks-…" to "../dm-0") lead to the node.
  for (int hop = 0; hop < maximumDepth; ++hop) {
    auto destination = root_.linkDestination(path);
    if (!destination) break;
    path = "/" + *destination;
  }
  if (path.rfind("/dev/", 0) != 0 || path.size() <= 5) return std::nullopt;
  std::string name = path.substr(5);
  // The reverse of nodePath: "/dev/cciss/c0d0" is looked up as "cciss!c0d0".
  std::replace(name.begin(), name.end(), '/', '!');
  return exists(name) ? std::optional<std::string>(name) : std::nullopt;
}

std::optional<std::string> BlockDevices::ofMount(const MountEntry& mount) const {
  if (auto name = byNumber(mount.device)) return name;
  if (mount.type != "btrfs") return std::nullopt;
  return byNode(mount.source);
}

std::string BlockDevices::nodePath(const std::string& name) {
  std::string path = "/dev/" + name;
  std::replace(path.begin(), path.end(), '!', '/');
  return path;
}

std::optional<std::string> BlockDevices::deviceFolder(const std::string& name) const {
  if (!isKernelName(name)) return std::nullopt;
  return root_.resolve(blockFolder(name));
}

std::string BlockDevices::wholeDisk(const std::string& name) const {
  if (!root_.attribute(blockFolder(name) + "/partition")) return name;
  auto folder = deviceFolder(name);
  if (!folder) return name;
  // A partition's folder lies inside its disk's: from "block/sdb/sdb1" the inner split leaves
  // "block/sdb" and the outer one takes "sdb".
  std::string disk = splitPath(splitPath(*folder).first).second;
  return exists(disk) ? disk : name;
}

std::vector<std::string> BlockDevices::linked(const std::string& name, const char* folder) const {
  std::vector<std::string> found;
  if (!isKernelName(name)) return found;
  for (auto& other :
       root_.names(blockFolder(name) + "/" + folder).value_or(std::vector<std::string>{})) {
    // Entries that are not known devices are left out, so callers can follow each name further.
    if (exists(other)) found.push_back(std::move(other));
  }
  Text::sort(found);
  return found;
}

std::vector<std::string> BlockDevices::lower(const std::string& name) const {
  std::vector<std::string> below = linked(name, "slaves");
  std::string disk = wholeDisk(name);
  // A partition's disk is its parent folder and not one of its slaves, so it is added here;
  // wholeDisk gives name back when there is no such disk.
  if (disk != name && std::find(below.begin(), below.end(), disk) == below.end()) {
    below.push_back(disk);
  }
  return below;
}

std::vector<std::string> BlockDevices::holders(const std::string& name) const {
  return linked(name, "holders");
}

std::vector<std::string> BlockDevices::physicalDisks(const std::string& name) const {
  std::vector<std::string> disks;
  collectDisks(*this, name, 0, disks);
  return disks;
}

bool BlockDevices::isEncryptingMapping(const std::string& name) const {
  if (!isKernelName(name)) return false;
  auto uuid = root_.attribute(blockFolder(name) + "/dm/uuid");
  if (!uuid || uuid->rfind("CRYPT-", 0) != 0) return false;
  // The kind stands between "CRYPT-" and the next "-": "CRYPT-LUKS2-..." gives "LUKS2" and
  // encrypts, "CRYPT-VERITY-..." gives "VERITY" and does not. Without a further "-" the whole rest
  // is the kind.
  std::string rest = uuid->substr(6);
  return !isNonEncryptingKind(rest.substr(0, rest.find('-')));
}

bool BlockDevices::encrypted(const std::string& name) const {
  return anyEncrypting(*this, name, 0);
}

bool BlockDevices::external(const std::string& name) const {
  std::vector<std::string> disks = physicalDisks(name);
  // all_of is true for an empty list, hence the test before it. One internal disk among several
  // makes the whole device internal.
  return !disks.empty() && std::all_of(disks.begin(), disks.end(), [&](const std::string& disk) {
    return diskIsExternal(disk);
  });
}

bool BlockDevices::diskIsExternal(const std::string& disk) const {
  if (root_.attribute(blockFolder(disk) + "/removable") == "1") return true;
  auto folder = deviceFolder(disk);
  if (!folder) return false;
  // Walk up from the disk to the top of the device tree, looking for the
  // bus that attaches it.
  for (std::string at = *folder; at.rfind("sys/devices/", 0) == 0; at = splitPath(at).first) {
    if (auto subsystem = root_.linkTarget(at + "/subsystem")) {
      std::string bus = splitPath(*subsystem).second;
      if (bus == "usb" || bus == "mmc" || bus == "thunderbolt") return true;
    }
    // Devices higher up say "removable" as a word, whereas the disk's own attribute above is "1".
    if (root_.attribute(at + "/removable") == "removable") return true;
  }
  return false;
}
