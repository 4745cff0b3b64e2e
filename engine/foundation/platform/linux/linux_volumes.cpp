#include "foundation/platform/linux/linux_volumes.h"

#include <algorithm>

#include "foundation/fd.h"
#include "foundation/paths.h"
#include "foundation/platform/file_system_usage.h"
#include "foundation/platform/linux/linux_block_devices.h"
#include "foundation/platform/linux/linux_file_system_id.h"
#include "foundation/platform/linux/linux_mounts.h"
#include "foundation/text.h"

namespace {

// Where drives are mounted: by the desktop (/media/<user>/<label>, or
// /run/media/<user>/<label>) and by hand (/mnt/<name>).
constexpr const char* driveFolders[] = {"/media", "/run/media", "/mnt"};

bool isInDriveFolder(const std::string& mountPoint) {
  return std::any_of(std::begin(driveFolders), std::end(driveFolders), [&](const char* folder) {
    return mountPoint != folder && isPathOn(mountPoint, folder);
  });
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The facts of the host, read once per question.
class Facts {
 public:
  explicit Facts(const LinuxRoot& root) : root_(root), devices_(root), mounts_(readMounts(root)) {}

  const std::vector<MountEntry>& mounts() const { return mounts_; }
  const BlockDevices& devices() const { return devices_; }

  // The volume shown at a mount.
  VolumeInfo ofMount(const MountEntry& mount) const {
    VolumeInfo info;
    info.mount = mount.mountPoint;
    info.writable = mount.writable();
    std::optional<std::string> label;
    if (auto name = devices_.ofMount(mount)) {
      describeDevice(*name, info);
      if (auto id = FileSystemIds::ofDevice(root_, *name)) {
        info.uuid = id->uuid;
        label = id->label;
      }
    }
    std::string last = splitPath(mount.mountPoint).second;
    info.name = label ? label : last.empty() ? std::nullopt : std::optional<std::string>(last);
    return info;
  }

  // The volume of a device found by its UUID: its mount when mounted, else
  // what the device alone says.
  VolumeInfo ofDevice(const std::string& name, const FileSystemId& id) const {
    if (const MountEntry* mount = mountOf(name)) return ofMount(*mount);
    VolumeInfo info;
    info.uuid = id.uuid;
    info.name = id.label;
    describeDevice(name, info);
    // A LUKS container (only reading the device tells one that is locked).
    bool opened = hasOpenMapping(name);
    if (id.isLuks() || opened) {
      info.fileVault = true;
      info.locked = !opened;
    }
    return info;
  }

  // The mounts that show the whole file system of a device, those in the
  // drive folders first.
  const MountEntry* mountOf(const std::string& name) const {
    const MountEntry* found = nullptr;
    for (const auto& mount : mounts_) {
      if (mount.root != "/" || devices_.ofMount(mount) != name) continue;
      if (isInDriveFolder(mount.mountPoint)) return &mount;
      if (!found) found = &mount;
    }
    return found;
  }

 private:
  void describeDevice(const std::string& name, VolumeInfo& info) const {
    info.device = BlockDevices::nodePath(name);
    info.internalDisk = !devices_.external(name);
    info.fileVault = devices_.encrypted(name);
  }

  bool hasOpenMapping(const std::string& name) const {
    auto above = devices_.holders(name);
    return std::any_of(above.begin(), above.end(), [&](const std::string& holder) {
      return devices_.isEncryptingMapping(holder);
    });
  }

  const LinuxRoot& root_;
  BlockDevices devices_;
  std::vector<MountEntry> mounts_;
};

}  // namespace

bool isUuidShaped(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return c == '-' || isHexDigit(c); }) &&
         std::any_of(id.begin(), id.end(), isHexDigit);
}

LinuxVolumes::LinuxVolumes(std::string root) : root_(std::move(root)) {}

std::vector<VolumeInfo> LinuxVolumes::mounted() {
  Facts facts(root_);
  // One mount per mount point: a later mount at the same point covers the earlier.
  std::vector<const MountEntry*> shown;
  for (const auto& mount : facts.mounts()) {
    if (mount.root != "/" || !isInDriveFolder(mount.mountPoint)) continue;
    std::erase_if(
        shown, [&](const MountEntry* earlier) { return earlier->mountPoint == mount.mountPoint; });
    shown.push_back(&mount);
  }
  // One row per file system: a drive also bound elsewhere is shown at its
  // first mount in table order, where it was mounted before being bound.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const MountEntry* first = shown[i];
    std::erase_if(shown, [first](const MountEntry* other) {
      return other != first && other->device == first->device;
    });
  }
  std::stable_sort(shown.begin(), shown.end(), [](const MountEntry* a, const MountEntry* b) {
    std::string nameA = splitPath(a->mountPoint).second, nameB = splitPath(b->mountPoint).second;
    if (nameA != nameB) return Text::lexicographicallyPrecedes(nameA, nameB);
    return Text::lexicographicallyPrecedes(a->mountPoint, b->mountPoint);
  });
  std::vector<VolumeInfo> volumes;
  for (const MountEntry* mount : shown) volumes.push_back(facts.ofMount(*mount));
  return volumes;
}

std::vector<std::string> LinuxVolumes::driveFolders() {
  return {std::begin(::driveFolders), std::end(::driveFolders)};
}

std::optional<VolumeInfo> LinuxVolumes::info(const std::string& id) {
  if (id.find('\0') != std::string::npos) return std::nullopt;
  Facts facts(root_);
  if (!id.empty() && id.front() == '/') {
    const MountEntry* mount = mountHolding(facts.mounts(), resolveLinks(id));
    if (!mount) return std::nullopt;
    return facts.ofMount(*mount);
  }
  if (!isUuidShaped(id)) return std::nullopt;
  std::string wanted = Text::upper(id);
  // A mounted file system before an unmounted one or a container with the same UUID.
  std::optional<VolumeInfo> found;
  for (const auto& name : facts.devices().all()) {
    auto fileSystem = FileSystemIds::ofDevice(root_, name);
    if (!fileSystem || !Text::equal(fileSystem->uuid, wanted)) continue;
    VolumeInfo volume = facts.ofDevice(name, *fileSystem);
    if (volume.mount) return volume;
    if (!found) found = std::move(volume);
  }
  return found;
}

std::optional<std::pair<std::int64_t, std::int64_t>> LinuxVolumes::usage(const std::string& path) {
  return fileSystemUsage(path);
}
