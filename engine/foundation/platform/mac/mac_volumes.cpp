/*
 * Lists and describes macOS volumes by running the disk tool and reading its property list.
 * mounted() turns each folder entry into a path and passes it to info(), which checks the
 * identifier, runs the tool, parses the output and hands the dictionary to volumeInfo(). A
 * non-zero status or unusable output gives an absent result, and mounted() leaves that entry out.
 * Space figures bypass the tool and come from statvfs.
 */
#include "foundation/platform/mac/mac_volumes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "foundation/folder_names.h"
#include "foundation/platform/file_system_usage.h"
#include "foundation/property_list.h"
#include "foundation/text.h"

namespace {

// A boolean, or a number that is true when non-zero.
bool flag(const JSON& dictionary, const char* key) {
  const JSON* value = dictionary.get(key);
  if (!value) return false;
  if (const bool* b = value->boolValue()) return *b;
  if (auto number = value->number()) return *number != 0;
  return false;
}

std::optional<std::string> text(const JSON& dictionary, const char* key) {
  if (const std::string* value = dictionary.getString(key)) return *value;
  return std::nullopt;
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// One index runs through all five groups, so a valid id ends with it at 36 (32 digits and 4
// hyphens). A 37th character passes the loops but fails the final length check.
bool isUuid(std::string_view id) {
  static constexpr std::size_t groups[] = {8, 4, 4, 4, 12};
  std::size_t at = 0;
  for (std::size_t group = 0; group < 5; ++group) {
    if (group > 0) {
      if (at >= id.size() || id[at] != '-') return false;
      ++at;
    }
    for (std::size_t i = 0; i < groups[group]; ++i, ++at) {
      if (at >= id.size() || !isHexDigit(id[at])) return false;
    }
  }
  return at == id.size();
}

// A symbolic link whose stored target text is exactly "/".
bool isLinkToRoot(const std::string& path) {
  struct stat facts;
  if (lstat(path.c_str(), &facts) != 0 || !S_ISLNK(facts.st_mode)) return false;
  // readlink cuts long targets to the buffer and adds no terminator. Two bytes therefore tell "/"
  // (length 1) from "/Users" (length 2); with one byte both would give 1.
  char target[2];
  ssize_t length = readlink(path.c_str(), target, sizeof target);
  return length == 1 && target[0] == '/';
}

}  // namespace

namespace DiskTool {

bool acceptsIdentifier(std::string_view id) {
  if (id.find('\0') != std::string_view::npos) return false;
  return (!id.empty() && id.front() == '/') || isUuid(id);
}

VolumeInfo volumeInfo(const JSON& dictionary) {
  VolumeInfo info;
  info.uuid = text(dictionary, "VolumeUUID");
  info.name = text(dictionary, "VolumeName");
  info.mount = text(dictionary, "MountPoint");
  info.device = text(dictionary, "DeviceIdentifier");
  // Not read through flag(), which would turn a missing key into false and lose the "not reported"
  // state.
  if (const JSON* internal = dictionary.get("Internal")) {
    if (const bool* b = internal->boolValue()) info.internalDisk = *b;
  }
  info.fileVault = flag(dictionary, "FileVault");
  info.locked = flag(dictionary, "Locked");
  info.writable = flag(dictionary, "WritableVolume");
  return info;
}

}  // namespace DiskTool

MacVolumes::MacVolumes(ToolRunner runner, std::string volumesFolder)
    : runner_(std::move(runner)), volumesFolder_(std::move(volumesFolder)) {}

std::vector<VolumeInfo> MacVolumes::mounted() {
  std::vector<std::string> names = listFolder(volumesFolder_).value_or(std::vector<std::string>{});
  Text::sort(names);
  std::vector<VolumeInfo> volumes;
  for (const auto& name : names) {
    std::string path = volumesFolder_ + "/" + name;
    // Tested before info(), so the disk tool is not run for the start-up volume's link.
    if (isLinkToRoot(path)) continue;
    if (auto volume = info(path)) volumes.push_back(std::move(*volume));
  }
  return volumes;
}

std::optional<VolumeInfo> MacVolumes::info(const std::string& id) {
  if (!DiskTool::acceptsIdentifier(id)) return std::nullopt;
  ToolResult result = runner_(DiskTool::path, {"info", "-plist", id});
  if (result.status != 0) return std::nullopt;
  auto dictionary = PropertyList::dictionary(result.output);
  if (!dictionary) return std::nullopt;
  return DiskTool::volumeInfo(*dictionary);
}

std::optional<std::pair<std::int64_t, std::int64_t>> MacVolumes::usage(const std::string& path) {
  return fileSystemUsage(path);
}
