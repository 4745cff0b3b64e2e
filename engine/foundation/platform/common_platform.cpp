#include "foundation/platform/platform_common.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <vector>

#include "foundation/drives.h"
#include "foundation/errors.h"
#include "foundation/paths.h"
#include "foundation/text.h"

std::string CommonPlatform::lockDirectory(const std::string&) {
  return Paths::defaultState();
}

std::vector<std::string> CommonPlatform::flushCommand(const std::string&) {
  return {"/bin/sync"};
}

std::string CommonPlatform::ejectToolName() {
  return "diskutil";
}

std::string CommonPlatform::ejectTimeoutText(const std::string& device) {
  return "Command '['/usr/sbin/diskutil', 'eject', '" + device + "']' timed out after 90 seconds";
}

std::string CommonPlatform::drive(const JSON& entry) {
  return Drives::approvedMount(entry, volumes());
}

VolumeInfo CommonPlatform::info(const std::string& mount) {
  auto found = volumes().info(mount);
  if (!found) throw Disconnected(PlatformText::unableToIdentify);
  return *found;
}

bool runsFormerEditionJob(std::string_view commandLine) {
  std::string command = Text::trimHorizontalWhitespace(commandLine);
  std::string folder = Paths::home() + "/.local/bin/";
  for (const char* script : {"larkspan.sh", "larkspan-git.sh"}) {
    std::string path = folder + script;
    if (Text::equal(command, "/bin/bash " + path) || Text::equal(command, "/bin/sh " + path) ||
        Text::equal(command, path)) {
      return true;
    }
  }
  return false;
}

std::string treeCopyTool() {
  constexpr const char* name = "halvorn-tree-copy";
  std::string folder = ".";
  if (const std::optional<std::string> program = realPath("/proc/self/exe"))
    folder = splitPath(*program).first;
  const std::string beside = folder + "/" + name;
  const std::string installed = folder + "/../libexec/halvorn-backup/" + name;
  if (access(beside.c_str(), X_OK) != 0 && access(installed.c_str(), X_OK) == 0) return installed;
  return beside;
}

std::vector<std::string> copyTreeWithOwnTool(const std::string& source,
                                             const std::string& destination) {
  return {treeCopyTool(), "--", source, destination};
}

std::optional<std::pair<std::int64_t, std::int64_t>> fileSystemUsage(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  struct statvfs facts;
  if (statvfs(path.c_str(), &facts) != 0) return std::nullopt;
  auto fragment = static_cast<std::int64_t>(facts.f_frsize);
  return std::make_pair(fragment * static_cast<std::int64_t>(facts.f_blocks),
                        fragment * static_cast<std::int64_t>(facts.f_bavail));
}

std::optional<std::vector<std::string>> listFolder(const std::string& folder) {
  if (folder.find('\0') != std::string::npos) return std::nullopt;
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* listing = fdopendir(fd);
  if (!listing) {
    close(fd);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  closedir(listing);
  return names;
}
