#include "foundation/library_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/errors.h"
#include "foundation/folder_names.h"
#include "foundation/paths.h"
#include "foundation/random.h"
#include "foundation/settings.h"

namespace {

// A name must be one component: no separator, no NUL, not "." or "..".
std::string component(std::string_view name, const std::string& folder) {
  const std::string text(name);
  if (text.empty() || text == "." || text == ".." ||
      text.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    throw OSError(EINVAL, joinPath(folder, text));
  return text;
}

}  // namespace

LibraryFolder LibraryFolder::open(const std::string& path, bool followLink) {
  if (path.empty() || path.find('\0') != std::string::npos) throw OSError(EINVAL, path);
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
  UniqueFd fd(::open(path.c_str(), flags));
  if (!fd) throwErrno(path);
  return LibraryFolder(std::move(fd), path);
}

std::string LibraryFolder::pathOf(std::string_view name) const {
  return joinPath(path_, std::string(name));
}

LibraryFolder LibraryFolder::folder(std::string_view name) const {
  const std::string child = component(name, path_);
  UniqueFd fd(openFolderAt(fd_.get(), child.c_str()));
  if (!fd) throwErrno(pathOf(child));
  return LibraryFolder(std::move(fd), pathOf(child));
}

bool LibraryFolder::names(std::string_view name, const LibraryFolder& folder) const {
  const std::string child = component(name, path_);
  struct stat named;
  struct stat opened;
  return ::fstatat(fd_.get(), child.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(folder.fd(), &opened) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

LibraryFolder LibraryFolder::make(std::string_view name, unsigned mode) const {
  const std::string child = component(name, path_);
  if (::mkdirat(fd_.get(), child.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
    throwErrno(pathOf(child));
  return folder(child);
}

LibraryFolder LibraryFolder::makePath(std::string_view relative) const {
  UniqueFd self(::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!self) throwErrno(path_);
  LibraryFolder at(std::move(self), path_);
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string_view::npos) slash = relative.size();
    const std::string_view part = relative.substr(start, slash - start);
    if (part == "..") throw OSError(EINVAL, pathOf(std::string(relative)));
    if (!part.empty() && part != ".") at = at.make(part);
    start = slash + 1;
  }
  return at;
}

void LibraryFolder::writeDocument(std::string_view name, const JSON& json) const {
  writeDocument(name, json,
                [](std::string&, const JSON&, int, const JSON::Spill&) { return false; });
}

void LibraryFolder::writeDocument(std::string_view name, const JSON& json,
                                  const JSON::PrettyPart& part) const {
  const std::string target = component(name, path_);
  const std::string path = pathOf(target);
  const std::string temporary = target + "." + Random::uuidHex() + ".tmp";

  UniqueFd fd(::openat(fd_.get(), temporary.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) throwErrno(path);
  struct RemoveTemporary {
    int folder;
    const std::string& name;
    ~RemoveTemporary() { ::unlinkat(folder, name.c_str(), 0); }
  } cleanup{fd_.get(), temporary};
  // The mode is 0600 whatever the file-creation mask.
  ::fchmod(fd.get(), 0600);
  // The text goes out as it is made, a few MiB at a time: a manifest of a
  // large folder is never held whole. A failed write reports its own error
  // (a full drive: ENOSPC); a write that writes nothing, EIO.
  constexpr std::size_t spillAt = 4 << 20;
  const std::string rest = json.pretty(part, [&](std::string& text) {
    if (text.size() < spillAt) return;
    if (!writeAll(fd.get(), text)) throwErrno(path);
    text.clear();
  });
  if (!writeAll(fd.get(), rest)) throwErrno(path);
  try {
    Durability::syncFile(fd.get(), pathOf(temporary));
  } catch (const OSError&) {
    throw OSError(EIO, path);
  }
  fd.reset();
  Durability::rename(fd_.get(), temporary, fd_.get(), target, path, pathOf(temporary));
  sync();
}

std::optional<std::string_view> LibraryFolder::temporaryOf(std::string_view name) {
  constexpr std::string_view suffix = ".tmp";
  constexpr std::size_t hexDigits = 32;
  if (name.size() < 1 + 1 + hexDigits + suffix.size() || !name.ends_with(suffix))
    return std::nullopt;
  const std::size_t dot = name.size() - suffix.size() - hexDigits - 1;
  if (name[dot] != '.') return std::nullopt;
  for (char c : name.substr(dot + 1, hexDigits))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  return name.substr(0, dot);
}

void LibraryFolder::removeTemporaries(
    const std::function<bool(std::string_view document)>& wanted) const {
  std::string arena;
  std::vector<FolderName> names;
  if (!readFolderNames(fd_.get(), arena, names)) throwErrno(path_);
  for (const FolderName& entry : names) {
    const std::string_view name = entry.in(arena);
    const auto document = temporaryOf(name);
    if (!document || !wanted(*document)) continue;
    struct stat st;
    if (::fstatat(fd_.get(), entry.in(arena), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      throwErrno(pathOf(name));
    }
    if (S_ISREG(st.st_mode) && ::unlinkat(fd_.get(), entry.in(arena), 0) != 0 && errno != ENOENT)
      throwErrno(pathOf(name));
  }
}

std::optional<JSON> LibraryFolder::readDocument(std::string_view name) const {
  const std::optional<std::string> bytes = readBytes(name);
  if (!bytes) return std::nullopt;
  return Settings::parseDocument(*bytes, pathOf(component(name, path_)));
}

std::optional<std::string> LibraryFolder::readBytes(std::string_view name) const {
  const std::string target = component(name, path_);
  const std::string path = pathOf(target);
  UniqueFd fd(::openat(fd_.get(), target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT || errno == ELOOP) return std::nullopt;
    throwErrno(path);
  }
  try {
    return readAll(fd.get());
  } catch (const OSError& e) {
    throw OSError(e.number(), path);
  }
}

void LibraryFolder::rename(std::string_view from, const LibraryFolder& to,
                           std::string_view toName) const {
  const std::string source = component(from, path_);
  const std::string target = component(toName, to.path_);
  Durability::rename(fd_.get(), source, to.fd_.get(), target, to.pathOf(target), pathOf(source));
}

void LibraryFolder::removeEmptyFolder(std::string_view name) const {
  const std::string child = component(name, path_);
  if (::unlinkat(fd_.get(), child.c_str(), AT_REMOVEDIR) != 0) throwErrno(pathOf(child));
}

void LibraryFolder::sync() const {
  Durability::syncFolder(fd_.get(), path_);
}

void LibraryFolder::syncFileSystem() const {
  Durability::syncFileSystem(fd_.get(), path_);
}
