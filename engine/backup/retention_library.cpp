#include "backup/retention_library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <unordered_map>

#include "backup/manifest.h"
#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/folder_names.h"
#include "foundation/paths.h"
#include "foundation/text.h"

namespace Retention {
namespace {

constexpr const char* unsafePath = "A recovery point has an unsafe path; nothing was changed";
constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

// Running out of descriptors is this process's limit, not the drive's
// content: it must never make part of a tree look absent.
void failWhenOutOfDescriptors(const std::string& path) {
  if (errno == EMFILE || errno == ENFILE) throw OSError(errno, path);
}

// The folder name in dirfd, opened without following a link; invalid when
// it is missing, not a folder, a link or unreadable.
UniqueFd openFolder(int dirfd, const char* name, const std::string& pathForErrors) {
  UniqueFd fd(openFolderAt(dirfd, name));
  if (!fd) failWhenOutOfDescriptors(pathForErrors);
  return fd;
}

std::int64_t allocatedSize(const struct stat& st) {
  return S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_blocks) * 512 : 0;
}

// The JSON object held by the regular file name in dirfd; absent when the
// entry is missing, a link or anything but a regular file. A document that
// is not an object reads as an empty object. Throws OSError when the file
// cannot be read and FormatError, ending in " in <path>", when it is not JSON.
std::optional<JSON> readObjectAt(int dirfd, const char* name, const std::string& path) {
  struct stat st;
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT || errno == ELOOP) return std::nullopt;  // gone or replaced by a link
    throwErrno(path);
  }
  if (::fstat(fd.get(), &st) != 0) throwErrno(path);
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  std::string bytes;
  try {
    bytes = readAll(fd.get());
  } catch (const OSError& e) {
    throw OSError(e.number(), path);
  }
  // Inventories are left out as they are read: nothing here needs them.
  JSON value;
  try {
    value = Manifest::parseWithoutInventories(bytes);
  } catch (const FormatError& e) {
    // One damaged point fails the whole list: say which file to look at.
    throw FormatError(e.message + " in " + Text::printable(path));
  }
  if (!value.isObject()) return JSON(JSON::Object());
  return value;
}

// The parts of a component path once empty and "." parts are dropped;
// EngineError when it is absolute, climbs with "..", is empty or does not
// start at "Points".
std::vector<std::string> safeParts(const std::string& text) {
  if (!text.empty() && text[0] == '/') throw EngineError(unsafePath);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t slash = text.find('/', start);
    if (slash == std::string::npos) slash = text.size();
    std::string part = text.substr(start, slash - start);
    if (part == "..") throw EngineError(unsafePath);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = slash + 1;
  }
  if (parts.empty() || parts[0] != "Points") throw EngineError(unsafePath);
  return parts;
}

// Where an entry was stored: its point and its subtree's range in that
// point's stored list (a folder's range holds everything below it).
struct Placement {
  std::uint32_t point = none;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

struct Reader {
  std::string library;
  UniqueFd libraryFd;
  std::unordered_map<std::string, std::uint32_t> index;  // canonical path -> entry
  std::vector<std::int64_t> sizes;                       // entry -> allocated size
  std::vector<Placement> placements;                     // entry -> where it is stored
  std::unordered_map<std::string, std::vector<std::uint32_t>> walked;  // roots walked directly

  std::uint32_t intern(const std::string& key, std::int64_t size) {
    auto [it, added] = index.try_emplace(key, static_cast<std::uint32_t>(sizes.size()));
    if (added) {
      sizes.push_back(size);
      placements.emplace_back();
    }
    return it->second;
  }

  std::string fullPath(const std::string& key) const { return library + "/" + key; }

  // Calls visit(status, folder) for every entry directly in the open folder
  // fd, with key (the folder's library-relative path) extended by the
  // entry's name meanwhile; folder is the entry opened when it is a folder
  // (invalid otherwise, or when it cannot be opened). A listing that fails
  // contributes nothing.
  template <typename Visit>
  void walkFolder(UniqueFd fd, std::string& key, Visit&& visit) {
    std::string arena;
    std::vector<FolderName> names;
    if (!readFolderNames(fd.get(), arena, names)) return;
    for (const FolderName& entry : names) {
      const char* name = entry.in(arena);
      struct stat st;
      if (::fstatat(fd.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      const std::size_t length = key.size();
      key += '/';
      key += Text::nfc(name);
      UniqueFd child;
      if (S_ISDIR(st.st_mode)) child = openFolder(fd.get(), name, fullPath(key));
      visit(st, std::move(child));
      key.resize(length);
    }
  }

  // Walks the point folder fd into the point's stored list, recording each
  // entry's placement.
  void walkStored(std::uint32_t pointIndex, LibraryPoint& point, UniqueFd fd, std::string& key,
                  const struct stat& st) {
    const std::int64_t size = allocatedSize(st);
    const std::uint32_t entry = intern(key, size);
    const auto begin = static_cast<std::uint32_t>(point.stored.size());
    point.stored.emplace_back(entry, size);
    point.storedSize += size;
    if (fd)
      walkFolder(std::move(fd), key, [&](const struct stat& s, UniqueFd child) {
        walkStored(pointIndex, point, std::move(child), key, s);
      });
    // A manifest that names the entry uses it, whatever kind of file it
    // has become (a link is not followed: it stands for itself).
    placements[entry] = {pointIndex, begin, static_cast<std::uint32_t>(point.stored.size())};
  }

  // The entries under the library-relative path of parts: nothing when a
  // folder on the way is missing or a link; the folder and everything below
  // it; or the entry alone, whatever else it is (a file, a link, a FIFO).
  void entriesUnder(const std::vector<std::string>& parts, const std::vector<LibraryPoint>& points,
                    std::vector<std::uint32_t>& out) {
    std::string key;
    for (const auto& part : parts) {
      if (!key.empty()) key += '/';
      key += Text::nfc(part);
    }
    if (auto it = index.find(key); it != index.end() && placements[it->second].point != none) {
      const Placement& p = placements[it->second];
      const auto& stored = points[p.point].stored;
      for (std::uint32_t i = p.begin; i < p.end; ++i) out.push_back(stored[i].first);
      return;
    }
    if (auto it = walked.find(key); it != walked.end()) {
      out.insert(out.end(), it->second.begin(), it->second.end());
      return;
    }
    std::vector<std::uint32_t>& found = walked[key];
    walkRoot(parts, key, found);
    out.insert(out.end(), found.begin(), found.end());
  }

  void walkRoot(const std::vector<std::string>& parts, const std::string& key,
                std::vector<std::uint32_t>& found) {
    int at = libraryFd.get();
    UniqueFd holder;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      holder = openFolder(at, parts[i].c_str(), fullPath(key));
      if (!holder) return;
      at = holder.get();
    }
    struct stat st;
    if (::fstatat(at, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    found.push_back(intern(key, allocatedSize(st)));
    if (!S_ISDIR(st.st_mode)) return;
    UniqueFd fd = openFolder(at, parts.back().c_str(), fullPath(key));
    if (!fd) return;
    std::string path = key;
    collect(std::move(fd), path, found);
  }

  void collect(UniqueFd fd, std::string& key, std::vector<std::uint32_t>& found) {
    walkFolder(std::move(fd), key, [&](const struct stat& st, UniqueFd child) {
      found.push_back(intern(key, allocatedSize(st)));
      if (child) collect(std::move(child), key, found);
    });
  }
};

// The library-relative path of an item's copy, by component.
using RootParts = std::vector<std::string>;

// "CURRENT.json": its run id and whether it lists components, into result;
// answers the paths of those it names in "Points".
std::vector<RootParts> readCurrent(int libraryFd, const std::string& path, Library& result) {
  std::vector<RootParts> currentRoots;
  auto current = readObjectAt(libraryFd, "CURRENT.json", path + "/CURRENT.json");
  if (!current) return currentRoots;
  if (const JSON* runID = current->get("runID")) result.current = *runID;
  const JSON* components = current->get("components");
  if (!components || !components->isObject()) return currentRoots;
  result.currentUses.emplace();
  for (const auto& [name, item] : *components->object()) {
    try {
      currentRoots.push_back(safeParts(ManifestItem::decode(item).path.value_or(std::string())));
    } catch (const EngineError&) {
      // Names nothing in "Points", so it protects nothing there.
    }
  }
  return currentRoots;
}

// The point folders, in id order: visible folders (not links) directly in
// the open "Points" folder (none when it is -1).
std::vector<std::string> pointIds(int pointsFd) {
  std::vector<std::string> ids;
  std::string arena;
  std::vector<FolderName> names;
  if (pointsFd >= 0 && readFolderNames(pointsFd, arena, names))
    for (const FolderName& entry : names) {
      const char* name = entry.in(arena);
      struct stat s;
      if (name[0] != '.' && ::fstatat(pointsFd, name, &s, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISDIR(s.st_mode))
        ids.emplace_back(name);
    }
  Text::sort(ids);
  return ids;
}

// Every manifest first, in id order, so the first unreadable or unsafe one
// decides the failure: result's points made, each with what its manifest
// says; answers the paths of each point's components.
std::vector<std::vector<RootParts>> readManifests(int pointsFd, const std::string& path,
                                                  const std::vector<std::string>& ids,
                                                  Library& result) {
  std::vector<std::vector<RootParts>> roots(ids.size());
  result.points.resize(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    LibraryPoint& point = result.points[i];
    point.id = ids[i];
    const std::string folder = path + "/Points/" + ids[i];
    UniqueFd pointFd = openFolder(pointsFd, ids[i].c_str(), folder);
    if (!pointFd) continue;
    auto manifest = readObjectAt(pointFd.get(), "manifest.json", folder + "/manifest.json");
    if (!manifest) continue;
    point.hasManifest = true;
    if (const JSON* created = manifest->get("created")) point.created = *created;
    const JSON* components = manifest->get("components");
    if (!components || !components->isObject()) continue;
    for (const auto& [name, item] : *components->object()) {
      roots[i].push_back(safeParts(ManifestItem::decode(item).path.value_or(std::string())));
    }
  }
  return roots;
}

}  // namespace

Library readLibrary(const std::string& path) {
  Library result;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return result;
  Reader reader;
  reader.library = path;
  reader.libraryFd =
      UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!reader.libraryFd) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return result;
    failWhenOutOfDescriptors(path);
  }
  result.exists = true;
  if (!reader.libraryFd) return result;  // a folder this user cannot open holds nothing to list
  const int libraryFd = reader.libraryFd.get();

  const std::vector<RootParts> currentRoots = readCurrent(libraryFd, path, result);
  const UniqueFd pointsFd = openFolder(libraryFd, "Points", path + "/Points");
  const std::vector<std::string> ids = pointIds(pointsFd.get());
  const std::vector<std::vector<RootParts>> roots =
      readManifests(pointsFd.get(), path, ids, result);

  // What each point stores, then what each manifest uses.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    UniqueFd pointFd = openFolder(pointsFd.get(), ids[i].c_str(), path + "/Points/" + ids[i]);
    struct stat s;
    if (!pointFd || ::fstat(pointFd.get(), &s) != 0) continue;
    std::string key = "Points/" + Text::nfc(ids[i]);
    reader.walkStored(static_cast<std::uint32_t>(i), result.points[i], std::move(pointFd), key, s);
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    LibraryPoint& point = result.points[i];
    for (const auto& parts : roots[i]) reader.entriesUnder(parts, result.points, point.uses);
    std::sort(point.uses.begin(), point.uses.end());
    point.uses.erase(std::unique(point.uses.begin(), point.uses.end()), point.uses.end());
    for (std::uint32_t entry : point.uses) point.usedSize += reader.sizes[entry];
  }
  if (auto& uses = result.currentUses) {
    for (const auto& parts : currentRoots) reader.entriesUnder(parts, result.points, *uses);
    std::sort(uses->begin(), uses->end());
    uses->erase(std::unique(uses->begin(), uses->end()), uses->end());
  }
  result.entryCount = reader.sizes.size();
  return result;
}

namespace {

// The sum of the allocated sizes of everything below the open folder fd,
// as the library reading counts the entries under a path; false when two
// names of one folder are canonically equivalent (they would be one entry).
bool addSizesBelow(UniqueFd fd, const std::string& where, std::int64_t& sum) {
  std::string arena;
  std::vector<FolderName> names;
  if (!readFolderNames(fd.get(), arena, names)) return true;  // contributes nothing
  std::vector<std::string> forms;
  for (const FolderName& entry : names)
    if (!Text::isAscii(entry.in(arena))) {
      forms.clear();
      for (const FolderName& each : names) forms.push_back(Text::nfc(each.in(arena)));
      std::sort(forms.begin(), forms.end());
      if (std::adjacent_find(forms.begin(), forms.end()) != forms.end()) return false;
      break;
    }
  for (const FolderName& entry : names) {
    const char* name = entry.in(arena);
    struct stat st;
    if (::fstatat(fd.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    sum += allocatedSize(st);
    if (!S_ISDIR(st.st_mode)) continue;
    UniqueFd child = openFolder(fd.get(), name, where);
    if (child && !addSizesBelow(std::move(child), where, sum)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> usedSize(const std::string& path, const std::string& id,
                                     const JSON& components) {
  UniqueFd libraryFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!libraryFd) {
    failWhenOutOfDescriptors(path);
    return std::nullopt;
  }
  // The point as the reading finds it: a visible folder in "Points" (no
  // link) that holds a regular file "manifest.json".
  if (id.empty() || id[0] == '.' || id.find('/') != std::string::npos || !Text::isAscii(id))
    return std::nullopt;
  UniqueFd pointsFd = openFolder(libraryFd.get(), "Points", path + "/Points");
  UniqueFd pointFd =
      pointsFd ? openFolder(pointsFd.get(), id.c_str(), path + "/Points/" + id) : UniqueFd();
  struct stat st;
  if (!pointFd || ::fstatat(pointFd.get(), "manifest.json", &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode))
    return std::nullopt;

  // Each named path once, and none that lies below another (its entries
  // are among the other's).
  std::vector<std::pair<std::string, std::vector<std::string>>> roots;
  if (components.isObject())
    for (const auto& [name, item] : *components.object()) {
      std::vector<std::string> parts =
          safeParts(ManifestItem::decode(item).path.value_or(std::string()));
      std::string key;
      for (const std::string& part : parts) {
        if (Text::nfc(part) != part) return std::nullopt;  // found only by its canonical form
        key += (key.empty() ? "" : "/") + part;
      }
      roots.emplace_back(std::move(key), std::move(parts));
    }
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const auto& [key, parts] = roots[i];
    bool covered = false;
    for (std::size_t j = 0; j < roots.size() && !covered; ++j)
      covered = j != i && isPathOn(key, roots[j].first) && (key != roots[j].first || j < i);
    if (covered) continue;

    int at = libraryFd.get();
    UniqueFd holder;
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
      holder = openFolder(at, parts[k].c_str(), path + "/" + key);
      if (!holder) return std::nullopt;
      at = holder.get();
    }
    if (::fstatat(at, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (S_ISREG(st.st_mode)) {
      sum += allocatedSize(st);
    } else if (S_ISDIR(st.st_mode)) {
      UniqueFd fd = openFolder(at, parts.back().c_str(), path + "/" + key);
      if (fd && !addSizesBelow(std::move(fd), path + "/" + key, sum)) return std::nullopt;
    }
  }
  return sum;
}

std::optional<std::size_t> findPoint(const Library& library, const std::string& id) {
  for (std::size_t i = 0; i < library.points.size(); ++i)
    if (Text::equal(library.points[i].id, id)) return i;
  return std::nullopt;
}

}  // namespace Retention
