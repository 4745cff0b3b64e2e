/*
 * Maps relative paths onto a root folder and reads files, links and folders there, turning
 * failures into absent values. All access goes through path(), which relies on root_ ending in a
 * slash. linkDestination works on the text of a link alone, while resolve asks the real file
 * system and then takes the root off again.
 */
#include "foundation/platform/linux/linux_root.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include "foundation/fd.h"
#include "foundation/folder_names.h"
#include "foundation/paths.h"
#include "foundation/text.h"

LinuxRoot::LinuxRoot(std::string root) : root_(std::move(root)) {
  if (root_.empty() || root_.back() != '/') root_ += '/';
}

std::string LinuxRoot::path(std::string_view relative) const {
  while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  // Leading slashes are gone, so "/proc" and "proc" name the same place under the root.
  return root_ + std::string(relative);
}

std::optional<std::string> LinuxRoot::read(std::string_view relative) const {
  std::string full = path(relative);
  // open would stop at a NUL and read a file with a shorter name.
  if (full.find('\0') != std::string::npos) return std::nullopt;
  UniqueFd fd(::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) return std::nullopt;
  try {
    return readAll(fd.get());
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> LinuxRoot::attribute(std::string_view relative) const {
  auto text = read(relative);
  if (!text) return std::nullopt;
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
  return text;
}

std::optional<std::string> LinuxRoot::linkTarget(std::string_view relative) const {
  std::string full = path(relative);
  if (full.find('\0') != std::string::npos) return std::nullopt;
  char target[PATH_MAX];
  ssize_t length = ::readlink(full.c_str(), target, sizeof target);
  // readlink cuts a long target without an error, so a result that fills the buffer may be
  // incomplete and is refused.
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
  return std::string(target, static_cast<std::size_t>(length));
}

std::optional<std::string> LinuxRoot::linkDestination(std::string_view relative) const {
  auto target = linkTarget(relative);
  if (!target) return std::nullopt;
  // Taken as absolute paths under the root, so that ".." never climbs above it.
  std::string path = "/";
  // A relative target starts at the link's folder: "sys/dev/block/8:17" with
  // "../../block/sdb/sdb1" gives "sys/block/sdb/sdb1".
  if (target->empty() || target->front() != '/') path += splitPath(std::string(relative)).first;
  std::string joined = normalizedPath(path + "/" + *target);
  // A path of "/" alone has no other character, so all of it is erased and the empty result means
  // the root itself.
  joined.erase(0, joined.find_first_not_of('/'));
  return joined;
}

std::optional<std::vector<std::string>> LinuxRoot::names(std::string_view relative) const {
  return listFolder(path(relative));
}

std::optional<std::string> LinuxRoot::resolve(std::string_view relative) const {
  auto base = realPath(root_);
  auto full = realPath(path(relative));
  if (!base || !full) return std::nullopt;
  // The real root has no further slash to skip; the general cut below would take off one letter
  // too many.
  if (*base == "/") return full->substr(1);
  if (*full == *base) return std::string();
  if (!isPathOn(*full, *base)) return std::nullopt;
  // The extra 1 is the slash after the base: "/tmp/fix/sys/block" under "/tmp/fix" becomes
  // "sys/block".
  return full->substr(base->size() + 1);
}
