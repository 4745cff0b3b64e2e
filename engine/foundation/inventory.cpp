#include "foundation/inventory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/file_metadata.h"
#include "foundation/folder_names.h"
#include "foundation/library_folder.h"
#include "foundation/ordered_work.h"
#include "foundation/page_cache.h"
#include "foundation/text.h"

namespace Files {

namespace {

const char* const unsupportedSpecial = "Unsupported special file in source";
const char* const metadataChanged = "File metadata changed while reading";
constexpr std::size_t noParent = std::numeric_limits<std::size_t>::max();

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The length of the valid UTF-8 sequence at the start of s, or 0.
std::size_t utf8SequenceLength(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  std::size_t n;
  unsigned char low = 0x80, high = 0xBF;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF)
    n = 2;
  else if (c >= 0xE0 && c <= 0xEF)
    n = 3, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
  else if (c >= 0xF0 && c <= 0xF4)
    n = 4, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
  else
    return 0;
  if (s.size() < n || b(1) < low || b(1) > high) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  return n;
}

// The bytes as a message shows them: valid UTF-8 unchanged, other bytes as \xNN.
std::string printable(std::string_view s) {
  std::string out;
  while (!s.empty()) {
    std::size_t n = utf8SequenceLength(s);
    if (n == 0) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(s[0]));
      out += escaped;
      n = 1;
    } else {
      out.append(s.substr(0, n));
    }
    s.remove_prefix(n);
  }
  return out;
}

// Refuses a set of names that an object keyed by text cannot hold apart:
// bytes that are no UTF-8 text, or two canonically equivalent names.
// pathOf(i) gives the path shown for the i-th name.
template <typename PathOf>
void checkDistinctNames(
    const std::vector<std::string_view>& names, PathOf pathOf,
    const std::function<RuntimeFailure(const std::string&, const std::string&)>& fail) {
  bool allAscii = true;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (isAscii(names[i])) continue;
    allAscii = false;
    if (!Text::isValidUtf8(names[i])) throw fail(pathOf(i), {});
  }
  if (allAscii) return;  // distinct bytes, and ASCII texts are their own canonical form
  std::vector<std::pair<std::string, std::size_t>> forms;
  forms.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    forms.emplace_back(isAscii(names[i]) ? std::string(names[i]) : Text::nfc(names[i]), i);
  std::sort(forms.begin(), forms.end());
  for (std::size_t i = 1; i < forms.size(); ++i)
    if (forms[i].first == forms[i - 1].first) {
      // Shown in code-point order, whatever order the folder listed them in.
      std::string a = pathOf(forms[i - 1].second), b = pathOf(forms[i].second);
      if (b < a) std::swap(a, b);
      throw fail(a, b);
    }
}

// Reusable buffers of one walk, so that describing an entry allocates
// nothing of its own beyond the entry it adds.
struct Scratch {
  HashBuffer hash;
  std::string xattrNames;
  std::string xattrValue;
  std::string linkTarget;
};

// The scratch of the calling thread: the inventory's own and each hashing worker's.
Scratch& threadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

// The "xattrs" object of an open entry (fd >= 0) or of path, not following a link.
JSON xattrObject(int fd, const char* path, const std::string& where, Scratch& scratch) {
  JSON result{JSON::Object()};
  if (!FileMetadata::readXattrNames(fd, path, scratch.xattrNames)) throwErrno(where);
  if (scratch.xattrNames.empty()) return result;
  for (const std::string& name : recordedXattrNames(scratch.xattrNames, where)) {
    switch (FileMetadata::readXattr(fd, path, name.c_str(), scratch.xattrValue)) {
      case FileMetadata::XattrRead::failed:
        throwErrno(where);
      case FileMetadata::XattrRead::changed:
        throw RuntimeFailure(metadataChanged);
      case FileMetadata::XattrRead::ok:
        break;
    }
    result.set(name, SHA256Hex::of(scratch.xattrValue));
  }
  return result;
}

// The paths of a tree in walk order (each folder before its contents), as
// names in one arena with the index of their folder.
struct Tree {
  struct Node {
    FolderName name;
    std::size_t parent;
  };
  std::string arena;
  std::vector<Node> nodes;

  // The path of a node below the root, "" for the root.
  std::string relative(std::size_t i) const {
    std::string path;
    for (; i != 0 && i != noParent; i = nodes[i].parent)
      path = path.empty() ? std::string(nodes[i].name.in(arena))
                          : nodes[i].name.in(arena) + ("/" + path);
    return path;
  }
};

class Walk {
 public:
  Walk(const std::string& root) : root_(root) {}

  // Lists the whole tree below the root folder fd, depth first.
  void list(int fd, std::size_t node) {
    std::vector<FolderName> level;
    if (!readFolderNames(fd, tree.arena, level)) throwErrno(where(node));
    checkLevel(level, node);
    for (const FolderName& name : level) {
      const std::size_t child = tree.nodes.size();
      tree.nodes.push_back({name, node});
      if (!isFolder(fd, name)) continue;
      UniqueFd sub(openFolderAt(fd, name.in(tree.arena)));
      if (!sub) throwErrno(where(child));
      list(sub.get(), child);
    }
  }

  std::string where(std::size_t node) const { return joinPath(root_, tree.relative(node)); }

  Tree tree;

 private:
  bool isFolder(int fd, const FolderName& name) const {
    if (name.type != DT_UNKNOWN) return name.type == DT_DIR;
    struct stat st;
    return fstatat(fd, name.in(tree.arena), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
  }

  void checkLevel(const std::vector<FolderName>& level, std::size_t node) const {
    std::vector<std::string_view> names;
    names.reserve(level.size());
    for (const FolderName& name : level) names.emplace_back(name.in(tree.arena), name.length);
    const std::string folder = tree.relative(node);
    checkDistinctNames(
        names,
        [&](std::size_t i) { return joinPath(root_, joinPath(folder, std::string(names[i]))); },
        [](const std::string& a, const std::string& b) { return nameFailure(a, b); });
  }

  const std::string& root_;
};

struct OpenFolder {
  std::size_t node;
  UniqueFd fd;
  std::size_t keyLength;
};

// A regular file of the inventory, opened in walk order; its digest and
// attributes are read on whichever thread gets to it.
struct PendingFile {
  std::string key;
  JSON entry;  // "mode", "type", "size"; read() adds "sha256" and "xattrs"
  UniqueFd fd;
  std::string where;
  bool unsynced;  // on another file system than the one synced for a device read

  void read(bool fromDevice, const Check& between) {
    Scratch& scratch = threadScratch();
    if (fromDevice) {
      if (unsynced) Durability::syncFile(fd.get(), where);
      PageCache::drop(fd.get());
    }
    entry.set("sha256", shaOfOpenFile(fd.get(), scratch.hash, &between, where));
    entry.set("xattrs", xattrObject(fd.get(), nullptr, where, scratch));
  }
};

}  // namespace

RuntimeFailure nameFailure(const std::string& first, const std::string& second) {
  if (second.empty())
    return RuntimeFailure("File name is not valid UTF-8 in source: " + printable(first));
  return RuntimeFailure("Canonically equivalent file names in source: " + printable(first) +
                        " and " + printable(second));
}

std::vector<std::string> recordedXattrNames(std::string_view list, const std::string& where) {
  std::vector<std::string_view> names;
  while (!list.empty()) {
    const std::size_t end = std::min(list.find('\0'), list.size());
    std::string_view name = list.substr(0, end);
    if (!name.empty() && name != provenanceXattr) names.push_back(name);
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  checkDistinctNames(
      names, [&](std::size_t i) { return std::string(names[i]); },
      [&](const std::string& a, const std::string& b) {
        if (b.empty())
          return RuntimeFailure("Extended attribute name is not valid UTF-8 on " +
                                printable(where));
        return RuntimeFailure("Canonically equivalent extended attribute names " + printable(a) +
                              " and " + printable(b) + " on " + printable(where));
      });
  return {names.begin(), names.end()};
}

JSON xattrs(const std::string& path) {
  return xattrObject(-1, path.c_str(), path, threadScratch());
}

JSON inventory(const std::string& root, const Check& check, const InventoryReading& reading) {
  Walk walk(root);
  Tree& tree = walk.tree;
  tree.nodes.push_back({FolderName{}, noParent});
  std::optional<dev_t> synced;
  {
    struct stat st;
    if (lstat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      UniqueFd fd(openFolderAt(AT_FDCWD, root.c_str()));
      if (!fd) throwErrno(root);
      walk.list(fd.get(), 0);
      if (reading.fromDevice) synced = PageCache::syncFileSystem(fd.get(), root);
    }
  }

  JSON result{JSON::Object()};
  JSON::Object& entries = *result.object();
  std::vector<OpenFolder> open;
  std::string key;

  // Files whose digest and attributes are being read, oldest first; the
  // work is destroyed first, so no job outlives the file it writes to.
  std::deque<std::unique_ptr<PendingFile>> files;
  OrderedWork work(reading.threads);
  const std::size_t window = std::max<std::size_t>(1, work.workers() * 16);
  const auto takeOldest = [&] {
    work.take(check);
    PendingFile& file = *files.front();
    entries.set(file.key, std::move(file.entry));
    files.pop_front();
  };

  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    while (work.waiting() >= window) takeOldest();
    if (check) check();
    try {
      int dirfd = AT_FDCWD;
      const char* name = root.c_str();
      if (i != 0) {
        const std::size_t parent = tree.nodes[i].parent;
        while (!open.empty() && open.back().node != parent) open.pop_back();
        // The folder was replaced by something else since the walk.
        if (open.empty()) throwErrno(ENOTDIR, walk.where(i));
        dirfd = open.back().fd.get();
        name = tree.nodes[i].name.in(tree.arena);
        key.resize(open.back().keyLength);
        if (!key.empty()) key += '/';
        key.append(name, tree.nodes[i].name.length);
      }
      const std::string_view entryKey = i == 0 ? std::string_view(".") : std::string_view(key);
      const auto where = [&] { return i == 0 ? root : joinPath(root, key); };

      struct stat st;
      if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) throwErrno(where());
      JSON entry = JSON::object({{"mode", static_cast<long long>(st.st_mode & 07777)}});
      if (S_ISREG(st.st_mode)) {
        UniqueFd fd(openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd) throwErrno(ENOENT, where());
        struct stat opened;
        if (fstat(fd.get(), &opened) != 0) throwErrno(where());
        if (!S_ISREG(opened.st_mode)) throw RuntimeFailure(unsupportedSpecial);
        entry.set("type", "file");
        entry.set("size", static_cast<long long>(st.st_size));
        auto file = std::make_unique<PendingFile>(
            PendingFile{std::string(entryKey), std::move(entry), std::move(fd), where(),
                        reading.fromDevice && synced != opened.st_dev});
        PendingFile* reader = file.get();
        files.push_back(std::move(file));
        work.add([reader, fromDevice = reading.fromDevice](const OrderedWork::Between& between) {
          reader->read(fromDevice, between);
        });
        continue;
      }
      Scratch& scratch = threadScratch();
      if (S_ISLNK(st.st_mode)) {
        std::string& target = scratch.linkTarget;
        for (std::size_t size = static_cast<std::size_t>(st.st_size) + 1;; size *= 2) {
          target.resize(size);
          ssize_t n = readlinkat(dirfd, name, target.data(), size);
          if (n < 0) throwErrno(where());
          if (static_cast<std::size_t>(n) < size) {
            target.resize(static_cast<std::size_t>(n));
            break;
          }
        }
        if (!Text::isValidUtf8(target))
          throw RuntimeFailure("Link target is not valid UTF-8 in source: " + printable(where()));
        entry.set("type", "link");
        entry.set("target", target);
        const std::string path = where();
        entry.set("xattrs", xattrObject(-1, path.c_str(), path, scratch));
      } else if (S_ISDIR(st.st_mode)) {
        UniqueFd fd(openFolderAt(dirfd, name));
        if (!fd) throwErrno(where());
        entry.set("type", "directory");
        entry.set("xattrs", xattrObject(fd.get(), nullptr, where(), scratch));
        open.push_back({i, std::move(fd), i == 0 ? 0 : key.size()});
      } else {
        throw RuntimeFailure(unsupportedSpecial);
      }
      entries.set(entryKey, std::move(entry));
    } catch (...) {
      // The files before this entry fail first, as they would have when
      // read one after another.
      const std::exception_ptr failure = std::current_exception();
      while (work.waiting() > 0) takeOldest();
      std::rethrow_exception(failure);
    }
  }
  while (work.waiting() > 0) takeOldest();
  return result;
}

InventoryComparison compareInventories(const JSON& a, const JSON& b) {
  static const JSON::Object none;
  const JSON::Object& left = a.object() ? *a.object() : none;
  const JSON::Object& right = b.object() ? *b.object() : none;
  InventoryComparison result{left.size() == right.size(), 0};
  for (const auto& [key, leftValue] : left) {
    const JSON* rightValue = right.find(key);
    if (!rightValue) {
      result.matches = false;
      continue;
    }
    const JSON::Object& l = leftValue.object() ? *leftValue.object() : none;
    const JSON::Object& r = rightValue->object() ? *rightValue->object() : none;
    const auto attributesOf = [](const JSON::Object& entry) -> const JSON::Object& {
      const JSON* x = entry.find("xattrs");
      return x && x->object() ? *x->object() : none;
    };
    const JSON::Object& lx = attributesOf(l);
    const JSON::Object& rx = attributesOf(r);
    const JSON* lq = lx.find(quarantineXattr);
    const JSON* rq = rx.find(quarantineXattr);
    if ((lq == nullptr) != (rq == nullptr) || (lq && !(*lq == *rq))) ++result.notices;
    if (!result.matches) continue;

    // Every member but "xattrs" equal, and the attributes equal without quarantine.
    const auto membersBesides = [](const JSON::Object& o, std::string_view skip) {
      return o.size() - (o.contains(skip) ? 1 : 0);
    };
    bool same = membersBesides(l, "xattrs") == membersBesides(r, "xattrs") &&
                membersBesides(lx, quarantineXattr) == membersBesides(rx, quarantineXattr);
    for (const auto& [name, value] : l) {
      if (!same) break;
      if (Text::equal(name, "xattrs")) continue;
      const JSON* other = r.find(name);
      same = other && *other == value;
    }
    for (const auto& [name, value] : lx) {
      if (!same) break;
      if (Text::equal(name, quarantineXattr)) continue;
      const JSON* other = rx.find(name);
      same = other && *other == value;
    }
    if (!same) result.matches = false;
  }
  // A key of b missing from a is already a mismatch through the sizes,
  // since an object's keys are distinct.
  return result;
}

}  // namespace Files
