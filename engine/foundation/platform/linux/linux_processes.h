// The processes of a Linux host as /proc shows them under a root folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/platform/linux/linux_root.h"

namespace LinuxProcesses {

// The numbers of every process, ascending; absent when proc cannot be listed.
std::optional<std::vector<int>> all(const LinuxRoot& root);

// A process's command line: its arguments joined by blanks, as a process
// list shows it; empty for a kernel thread or a process that has ended.
std::string commandLine(const LinuxRoot& root, int pid);

struct Process {
  int pid = 0;
  std::string path;  // its executable, else its first argument
  bool operator==(const Process&) const = default;
};

// The processes that keep something inside the mount folder in use: their
// current or root folder, executable, an open file or a mapped file.
// Processes the engine may not look into are not seen.
std::vector<Process> usingFolder(const LinuxRoot& root, const std::string& mount);

}  // namespace LinuxProcesses
