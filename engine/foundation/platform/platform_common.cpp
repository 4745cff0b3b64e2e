/*
 * Supplies the platform defaults that go through volumes(), and free helpers for paths, folders
 * and disk space. CommonPlatform::info() turns an absent volume into a Disconnected exception,
 * while the helpers report failure as an absent value or fall back to the path as written.
 * resolveLinks() builds on realPath(), splitNonEmpty() and joined(), and listsImage() relies on it
 * to compare paths.
 */
#include "foundation/platform/platform_common.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "foundation/drives.h"
#include "foundation/errors.h"
#include "foundation/fd.h"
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

// The whole trimmed command line must match one of six forms: two scripts, each run by bash, by sh
// or directly. A further argument after the script path makes it a different command, which does
// not count.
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

// The copy beside the program wins. The libexec copy is used only when the first is not executable
// and the second is; when neither is, the first path is still returned, so the failure appears
// when it is run. If the program's own path cannot be read, the search starts from the working
// directory.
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
  // statvfs counts blocks in units of f_frsize, so 1000 blocks of 4096 give 4096000 bytes.
  // f_bavail leaves out blocks reserved for privileged users, so free means what an ordinary
  // process can use.
  auto fragment = static_cast<std::int64_t>(facts.f_frsize);
  return std::make_pair(fragment * static_cast<std::int64_t>(facts.f_blocks),
                        fragment * static_cast<std::int64_t>(facts.f_bavail));
}

namespace {

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) path += "/" + parts[i];
  return path.empty() ? "/" : path;
}

}  // namespace

std::optional<std::string> realPath(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  // With a null buffer realpath allocates the result with malloc, so it must be released with
  // free, here after the text has been copied.
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::string resolveLinks(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return path;
  std::string absolute = path;
  if (absolute.front() != '/') {
    char folder[PATH_MAX];
    if (!getcwd(folder, sizeof folder)) return path;
    absolute = std::string(folder) + "/" + absolute;
  }
  if (auto whole = realPath(absolute)) return *whole;

  // Resolve the longest leading part that exists; keep the rest as written.
  std::vector<std::string> parts;
  for (std::string_view part : splitNonEmpty(absolute, '/')) {
    if (part == ".") continue;
    // Reached only when the path as a whole does not resolve. Works on the text alone, and a ".."
    // at the root is dropped: "/a/../../b" becomes "/b".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.emplace_back(part);
  }
  // Tries ever shorter heads. If "/tmp" links to "/private/tmp" and "new" does not exist,
  // "/tmp/new/file" fails at counts 3 and 2, resolves at 1 and gives "/private/tmp/new/file".
  for (std::size_t count = parts.size(); count > 0; --count) {
    auto head = realPath(joined(parts, count));
    if (!head) continue;
    // A head that resolves to the root is emptied, as appending "/x" to "/" would give "//x".
    std::string result = *head == "/" ? "" : *head;
    for (std::size_t i = count; i < parts.size(); ++i) result += "/" + parts[i];
    return result.empty() ? "/" : result;
  }
  return joined(parts, parts.size());
}

// The pieces are views into text, so its storage must outlive them. Repeated, leading and trailing
// separators yield nothing: "/a//b/" gives "a" and "b".
std::vector<std::string_view> splitNonEmpty(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// The character after the folder must be a slash, so "/Volumes/AB" is not on "/Volumes/A". The
// root is handled apart because it already ends in that slash. The comparison is purely textual;
// links are not resolved.
bool isPathOn(std::string_view path, std::string_view folder) {
  if (folder == "/") return !path.empty() && path.front() == '/';
  return path == folder || (path.size() > folder.size() &&
                            path.substr(0, folder.size()) == folder && path[folder.size()] == '/');
}

std::optional<std::vector<std::string>> listFolder(const std::string& folder) {
  if (folder.find('\0') != std::string::npos) return std::nullopt;
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* listing = fdopendir(fd);
  if (!listing) {
    // fdopendir takes over the descriptor only on success. On failure it must be closed here;
    // afterwards closedir closes it.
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

// Both sides are resolved, so an image attached through a link still matches its real path.
bool listsImage(const std::vector<std::string>& imagePaths, const std::string& path) {
  std::string target = resolveLinks(path);
  for (const auto& imagePath : imagePaths) {
    if (Text::equal(resolveLinks(imagePath), target)) return true;
  }
  return false;
}
