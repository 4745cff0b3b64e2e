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
  return root_ + std::string(relative);
}

std::optional<std::string> LinuxRoot::read(std::string_view relative) const {
  std::string full = path(relative);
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
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
  return std::string(target, static_cast<std::size_t>(length));
}

std::optional<std::string> LinuxRoot::linkDestination(std::string_view relative) const {
  auto target = linkTarget(relative);
  if (!target) return std::nullopt;
  while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  std::vector<std::string> parts;
  auto add = [&](std::string_view path) {
    for (std::string_view part : Text::splitNonEmpty(path, '/')) {
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (part != ".") {
        parts.emplace_back(part);
      }
    }
  };
  if (target->empty() || target->front() != '/') {
    std::size_t slash = relative.rfind('/');
    add(slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash));
  }
  add(*target);
  std::string joined;
  for (const auto& part : parts) joined += (joined.empty() ? "" : "/") + part;
  return joined;
}

std::optional<std::vector<std::string>> LinuxRoot::names(std::string_view relative) const {
  return listFolder(path(relative));
}

std::optional<std::string> LinuxRoot::resolve(std::string_view relative) const {
  auto base = realPath(root_);
  auto full = realPath(path(relative));
  if (!base || !full) return std::nullopt;
  if (*base == "/") return full->substr(1);
  if (*full == *base) return std::string();
  if (!isPathOn(*full, *base)) return std::nullopt;
  return full->substr(base->size() + 1);
}
