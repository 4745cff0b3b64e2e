// Volume facts on macOS: the names under "/Volumes", the disk tool's
// property list for each ("/usr/sbin/diskutil info -plist"), statvfs for
// space. The tool runner and the volumes folder are injected so that every
// parser and rule runs on any host against written tool outputs.
#pragma once

#include <string>
#include <string_view>

#include "foundation/platform/platform.h"
#include "foundation/tool_runner.h"

namespace DiskTool {
inline constexpr const char* path = "/usr/sbin/diskutil";

// Whether id may be handed to the disk tool as the volume to describe: an
// absolute path, or a UUID (8-4-4-4-12 hexadecimal digits, either case).
// Anything else could be read by the tool as an option or a device name.
bool acceptsIdentifier(std::string_view id);

// The facts in the disk tool's dictionary for one volume: texts only when
// they are texts, "Internal" only as a boolean (else not reported), and
// "FileVault", "Locked" and "WritableVolume" as booleans or numbers (non-zero
// is true), false when missing or of another type.
VolumeInfo volumeInfo(const JSON& dictionary);
}  // namespace DiskTool

class MacVolumes : public Volumes {
 public:
  explicit MacVolumes(ToolRunner runner = runTool, std::string volumesFolder = "/Volumes");

  // The entries of the volumes folder in code-point order of their names,
  // each described by the disk tool; the start-up volume's link (a link whose
  // target text is exactly "/") and entries the tool cannot identify are left
  // out; an unreadable folder gives the empty list.
  std::vector<VolumeInfo> mounted() override;
  // The disk tool's facts for a volume UUID or a path on a volume; absent
  // when id is neither, or when the tool fails or prints no dictionary.
  std::optional<VolumeInfo> info(const std::string& id) override;
  std::optional<std::pair<std::int64_t, std::int64_t>> usage(const std::string& path) override;
  // The volumes folder ("/Volumes").
  std::vector<std::string> driveFolders() override { return {volumesFolder_}; }

 private:
  ToolRunner runner_;
  std::string volumesFolder_;
};
