/*
 * Finds the user's folders and takes paths apart, joins, compares and resolves them. Splitting,
 * joining, normalizing and the containment tests work on the text alone, while realPath and
 * resolveLinks ask the file system and follow links. absolutePath chains the steps: a leading "~"
 * becomes the home folder, a relative path is put under the working folder, and the result is
 * normalized. A working folder that cannot be read makes workingFolder and its callers throw, but
 * resolveLinks then returns its input unchanged.
 */
#include "foundation/paths.h"

#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "foundation/errors.h"
#include "foundation/text.h"

namespace Paths {

// An empty HOME counts as unset. The user database comes next, and "/" is the last resort, so the
// result is not empty unless that database holds an empty folder.
std::string home() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string defaultState() {
#ifdef __APPLE__
  return home() + "/Library/Application Support/Halvorn Backup";
#else
  // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
  const char* data = std::getenv("XDG_DATA_HOME");
  const std::string folder = data && data[0] == '/' ? data : home() + "/.local/share";
  return folder + "/Halvorn Backup";
#endif
}

}  // namespace Paths

namespace {

// The working folder into folder; false with errno set when getcwd fails.
bool readWorkingFolder(std::string& folder) {
  // getcwd fails when the folder's path does not fit the buffer, so a longer one is reported as
  // false, not cut short.
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) return false;
  folder = buffer;
  return true;
}

// "/" + each of the first count parts; "/" for none.
std::string rootedPath(const std::vector<std::string>& parts, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) path += "/" + parts[i];
  return path.empty() ? "/" : path;
}

}  // namespace

// "/a/b" gives "/a" and "b", "/a" gives "/" and "a", "a" gives "." and "a"; a trailing slash, as
// in "a/", gives an empty name.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  if (slash == 0) return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (name.empty()) return folder;
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Works on the text alone, so "/a/link/.." becomes "/a" even where link leads elsewhere.
std::string normalizedPath(const std::string& path) {
  if (path.empty()) return ".";
  std::string lead;
  // POSIX lets exactly two leading slashes have a meaning of their own, so they are kept; three or
  // more count as one.
  if (path.starts_with("//") && !path.starts_with("///"))
    lead = "//";
  else if (path.starts_with("/"))
    lead = "/";
  const bool absolute = !lead.empty();

  // The parts are views into path, which outlives them.
  std::vector<std::string_view> parts;
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." removes the part before it. With none left it vanishes at the root ("/../a" is
      // "/a") but stays in a relative path ("a/../../b" is "../b").
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
      continue;
    }
    parts.push_back(part);
  }
  std::string result = lead;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result += "/";
    result += parts[i];
  }
  return result.empty() ? "." : result;
}

std::string lastComponent(const std::string& path) {
  const std::string normal = normalizedPath(path);
  if (normal == "/" || normal == "//" || normal == ".") return {};
  return splitPath(normal).second;
}

bool isPathOn(std::string_view path, std::string_view folder) {
  // The character after folder must be a slash, so "/ab" is not on "/a". A folder that ends in a
  // slash, such as "/", has already matched it.
  return path == folder ||
         (path.size() > folder.size() && path.starts_with(folder) &&
          ((!folder.empty() && folder.back() == '/') || path[folder.size()] == '/'));
}

std::optional<std::string> pathBelow(std::string_view path, std::string_view folder) {
  if (path == folder || !isPathOn(path, folder)) return std::nullopt;
  const bool slashed = !folder.empty() && folder.back() == '/';
  const std::string_view rest = path.substr(folder.size() + (slashed ? 0 : 1));
  // Only a slash was left: "/a/" names "/a" itself, not something below it.
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

std::string workingFolder() {
  std::string folder;
  if (!readWorkingFolder(folder)) throwErrno();
  return folder;
}

std::string fromWorkingFolder(const std::string& path) {
  if (path.starts_with("/")) return path;
  if (path.empty()) return workingFolder();
  return workingFolder() + "/" + path;
}

std::string absolutePath(const std::string& path) {
  // Only the user's own "~" is expanded; "~name" is treated as an ordinary relative name.
  const bool underHome = path == "~" || path.starts_with("~/");
  return normalizedPath(fromWorkingFolder(underHome ? Paths::home() + path.substr(1) : path));
}

std::optional<std::string> realPath(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  // Given a null buffer, realpath allocates the result with malloc, so it must be released with
  // free.
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::string resolveLinks(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return path;
  std::string absolute = path;
  if (absolute.front() != '/') {
    std::string folder;
    if (!readWorkingFolder(folder)) return path;
    absolute = folder + "/" + absolute;
  }
  if (auto whole = realPath(absolute)) return *whole;

  // Resolve the longest leading part that exists; keep the rest as written.
  std::vector<std::string> parts;
  for (std::string_view part : Text::splitNonEmpty(absolute, '/')) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.emplace_back(part);
  }
  // Tries ever shorter leading parts. For "/mnt/link/new", where link points to "/data" and new
  // does not exist, three parts fail, two give "/data", and the result is "/data/new".
  for (std::size_t count = parts.size(); count > 0; --count) {
    auto head = realPath(rootedPath(parts, count));
    if (!head) continue;
    // A head of "/" becomes empty, or the parts added next would start with "//".
    std::string result = *head == "/" ? "" : *head;
    for (std::size_t i = count; i < parts.size(); ++i) result += "/" + parts[i];
    return result.empty() ? "/" : result;
  }
  return rootedPath(parts, parts.size());
}

// Both sides are resolved, so two spellings of one folder match through links, even when their
// last parts do not exist yet.
bool listsResolvedPath(const std::vector<std::string>& paths, const std::string& path) {
  const std::string target = resolveLinks(path);
  for (const std::string& each : paths)
    if (Text::equal(resolveLinks(each), target)) return true;
  return false;
}
