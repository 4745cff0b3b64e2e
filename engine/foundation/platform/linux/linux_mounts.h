// The mount table of a Linux host as the kernel lists it in
// /proc/self/mountinfo, one mount a line:
//   36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue
// (id, parent id, device number, folder of the file system mounted, mount
// point, mount options, optional fields up to "-", type, source, options of
// the file system). Blanks, tabs, line feeds and backslashes inside the
// texts are written as octal escapes ("\040").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class LinuxRoot;

struct MountEntry {
  std::string device;      // "major:minor"
  std::string root;        // the folder of the file system seen at the mount point
  std::string mountPoint;  // unescaped
  std::vector<std::string> options;
  std::string type;
  std::string source;  // unescaped
  std::vector<std::string> superOptions;

  // Mounted read-write, and the file system itself not read-only.
  bool writable() const;
};

// The entries in table order; a line of another shape is left out.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// The host's table (proc/self/mountinfo under the root); empty when unreadable.
std::vector<MountEntry> readMounts(const LinuxRoot& root);

// The visible mount that holds path: the longest mount point that is the
// path or a parent of it, the later of two at the same point (it covers the
// earlier one).
const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, std::string_view path);
