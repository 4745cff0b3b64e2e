/*
 * Finds out which processes run and which of them keep a mount folder in use, reading proc through
 * LinuxRoot. usingFolder takes the numbers from all and tests each process with usesFolder, which
 * goes from single links to open files and then to the memory maps. Processes can end between two
 * reads, so a missing file counts as an absent fact and the scan goes on.
 */
#include "foundation/platform/linux/linux_processes.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "foundation/paths.h"
#include "foundation/text.h"

namespace LinuxProcesses {
namespace {

std::string folderOf(int pid) {
  return "proc/" + std::to_string(pid);
}

std::optional<int> processNumber(const std::string& name) {
  int pid = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  // The whole name must be a number: "self" fails to parse, "12ab" stops before its end, and a
  // number too large for int is reported as an error.
  if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
  return pid;
}

// The path of each file a process maps (the text after the fifth field).
std::vector<std::string> mappedFiles(std::string_view maps) {
  std::vector<std::string> files;
  for (std::string_view line : Text::splitNonEmpty(maps, '\n')) {
    std::size_t at = 0;
    // Each round skips blanks and then one field, leaving at on the blank after the fifth. The
    // rest is taken whole, so a path with blanks survives: "7f00-7f10 r-xp 0 08:01 42   /opt/a
    // b.so" gives "/opt/a b.so".
    for (int field = 0; field < 5 && at != std::string_view::npos; ++field) {
      at = line.find_first_not_of(' ', at);
      if (at != std::string_view::npos) at = line.find(' ', at);
    }
    if (at == std::string_view::npos) continue;
    at = line.find_first_not_of(' ', at);
    // Anonymous memory has no text here, and names such as "[heap]" do not start with a slash.
    if (at != std::string_view::npos && line[at] == '/') files.emplace_back(line.substr(at));
  }
  return files;
}

bool usesFolder(const LinuxRoot& root, int pid, const std::string& mount) {
  std::string folder = folderOf(pid);
  auto on = [&](const std::optional<std::string>& path) { return path && isPathOn(*path, mount); };
  for (const char* link : {"/cwd", "/root", "/exe"}) {
    if (on(root.linkTarget(folder + link))) return true;
  }
  // An fd folder that cannot be listed counts as empty, so the maps are still tried.
  for (const auto& fd : root.names(folder + "/fd").value_or(std::vector<std::string>{})) {
    if (on(root.linkTarget(folder + "/fd/" + fd))) return true;
  }
  auto maps = root.read(folder + "/maps");
  if (!maps) return false;
  auto files = mappedFiles(*maps);
  return std::any_of(files.begin(), files.end(),
                     [&](const std::string& file) { return isPathOn(file, mount); });
}

}  // namespace

std::optional<std::vector<int>> all(const LinuxRoot& root) {
  auto names = root.names("proc");
  if (!names) return std::nullopt;
  std::vector<int> pids;
  for (const auto& name : *names) {
    if (auto pid = processNumber(name)) pids.push_back(*pid);
  }
  // The folder listing comes in the file system's order, so the ascending order is made here.
  std::sort(pids.begin(), pids.end());
  return pids;
}

std::string commandLine(const LinuxRoot& root, int pid) {
  std::string arguments = root.read(folderOf(pid) + "/cmdline").value_or("");
  while (!arguments.empty() && arguments.back() == '\0') arguments.pop_back();
  // The NULs at the end are gone by now, so only those between arguments become blanks:
  // "/bin/sh\0a.sh\0" turns into "/bin/sh a.sh".
  std::replace(arguments.begin(), arguments.end(), '\0', ' ');
  return arguments;
}

std::vector<Process> usingFolder(const LinuxRoot& root, const std::string& mount) {
  std::vector<Process> found;
  if (mount.empty() || mount.front() != '/') return found;
  for (int pid : all(root).value_or(std::vector<int>{})) {
    if (!usesFolder(root, pid, mount)) continue;
    std::string path = root.linkTarget(folderOf(pid) + "/exe").value_or("");
    if (path.empty()) {
      std::string arguments = root.read(folderOf(pid) + "/cmdline").value_or("");
      // Only the part before the first NUL is the first argument; with no NUL the whole text is
      // taken.
      path = arguments.substr(0, arguments.find('\0'));
    }
    found.push_back(Process{pid, path});
  }
  return found;
}

}  // namespace LinuxProcesses
