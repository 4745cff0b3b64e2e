#include "foundation/inventory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "foundation/work_pool.h"
#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/file_metadata.h"
#include "foundation/folder_names.h"
#include "foundation/library_folder.h"
#include "foundation/page_cache.h"
#include "foundation/text.h"

namespace Files {

namespace {

const char* const metadataChanged = "File metadata changed while reading";
constexpr std::size_t noParent = std::numeric_limits<std::size_t>::max();

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// What keeps a set of names from being keys of one object: the indexes of
// the names that are no UTF-8 text, and the first two (by NFC form) of the
// others that are canonically equivalent.
struct NameProblems {
  std::vector<std::size_t> invalid;
  std::optional<std::pair<std::size_t, std::size_t>> equivalent;
};

NameProblems nameProblems(const std::vector<std::string_view>& names) {
  NameProblems problems;
  bool allAscii = true;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (isAscii(names[i])) continue;
    allAscii = false;
    if (!Text::isValidUtf8(names[i])) problems.invalid.push_back(i);
  }
  if (allAscii) return problems;  // distinct bytes, and ASCII texts are their own canonical form
  std::vector<std::pair<std::string, std::size_t>> forms;
  forms.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (isAscii(names[i]))
      forms.emplace_back(std::string(names[i]), i);
    else if (Text::isValidUtf8(names[i]))
      forms.emplace_back(Text::nfc(names[i]), i);
  }
  std::sort(forms.begin(), forms.end());
  for (std::size_t i = 1; i < forms.size(); ++i)
    if (forms[i].first == forms[i - 1].first) {
      problems.equivalent.emplace(forms[i - 1].second, forms[i].second);
      break;
    }
  return problems;
}

// The two paths of an equivalent pair in code-point order, whatever order
// the folder listed them in.
std::pair<std::string, std::string> inOrder(std::string a, std::string b) {
  if (b < a) std::swap(a, b);
  return {std::move(a), std::move(b)};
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

  // After the whole tree is listed: every name that is no text in one
  // failure, so that all of them can be renamed at once; else the first two
  // equivalent names met.
  void refuseNamesItCannotHoldApart() const {
    if (!invalid_.empty()) throw invalidNamesFailure(invalid_);
    if (equivalent_) throw nameFailure(equivalent_->first, equivalent_->second);
  }

  Tree tree;

 private:
  bool isFolder(int fd, const FolderName& name) const {
    if (name.type != DT_UNKNOWN) return name.type == DT_DIR;
    struct stat st;
    return fstatat(fd, name.in(tree.arena), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
  }

  // Notes the names of one folder that cannot be keys: every name that is
  // no text, and the first equivalent pair of the tree.
  void checkLevel(const std::vector<FolderName>& level, std::size_t node) {
    std::vector<std::string_view> names;
    names.reserve(level.size());
    for (const FolderName& name : level) names.emplace_back(name.in(tree.arena), name.length);
    const NameProblems problems = nameProblems(names);
    if (problems.invalid.empty() && (!problems.equivalent || equivalent_)) return;
    const std::string folder = tree.relative(node);
    const auto pathOf = [&](std::size_t i) {
      return joinPath(root_, joinPath(folder, std::string(names[i])));
    };
    for (const std::size_t i : problems.invalid) invalid_.push_back(pathOf(i));
    if (problems.equivalent && !equivalent_)
      equivalent_ =
          inOrder(pathOf(problems.equivalent->first), pathOf(problems.equivalent->second));
  }

  const std::string& root_;
  std::vector<std::string> invalid_;
  std::optional<std::pair<std::string, std::string>> equivalent_;
};

// A folder of the walk, open while any of its entries is still to be read.
struct OpenFolder {
  std::size_t node;
  std::shared_ptr<const UniqueFd> fd;
  std::size_t keyLength;
};

// A regular file of the inventory: lstat (unless the walking thread made
// it), open, digest, attributes and close happen on whichever thread gets to
// it; the walking thread hands it on when it takes it, in walk order. An
// entry that the listing typed as a file but is no longer one when it is
// looked at is left to the walking thread (other), which describes it as it
// describes every entry that is no file.
struct PendingFile {
  std::string key;
  // The open folder the name is in; null for the root, which is name in
  // rootFolder.
  std::shared_ptr<const UniqueFd> folder;
  int rootFolder = AT_FDCWD;
  const char* name = nullptr;
  bool statted = false;  // st holds the entry's lstat already
  struct stat st {};
  Inventory::Entry fields;  // "mode", "type", "size" and the digest
  JSON xattrs;
  bool other = false;  // not a regular file: described by the walking thread

  int dirfd() const { return folder ? folder->get() : rootFolder; }
  // Ready for another file; the key keeps its memory.
  void clear() {
    key.clear();
    folder.reset();
    rootFolder = AT_FDCWD;
    name = nullptr;
    statted = false;
    st = {};
    fields = {};
    xattrs = JSON();
    other = false;
  }
  std::string where(const std::string& root) const {
    return folder ? joinPath(root, key) : root;
  }

  void read(const std::string& root, std::optional<dev_t> synced, const InventoryReading& reading,
            const Check& between) {
    const std::string path = where(root);
    // A name the listing typed as a file is opened straight away (never
    // through a link) and described from the open file's fstat; only when
    // that open fails, or finds something else than a file, is the entry
    // looked at again as it is now.
    UniqueFd fd(openat(dirfd(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const int openError = errno;
    struct stat opened;
    if (fd && fstat(fd.get(), &opened) != 0) throwErrno(path);
    if (!statted) {
      if (fd) {
        st = opened;
      } else if (fstatat(dirfd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        throwErrno(path);
      }
      if (!S_ISREG(st.st_mode)) {
        other = true;
        return;
      }
    }
    if (!fd) {
      if (reading.unopenedErrno == 0) throw unreadableFile(path, openError);
      throwErrno(reading.unopenedErrno, path);
    }
    if (!S_ISREG(opened.st_mode)) {
      st = opened;
      other = true;
      return;
    }
    fields.mode = static_cast<std::uint16_t>(st.st_mode & 07777);
    fields.type = Inventory::Type::file;
    fields.size = static_cast<std::int64_t>(st.st_size);

    Scratch& scratch = threadScratch();
    if (reading.fromDevice) {
      if (synced != opened.st_dev) Durability::syncFile(fd.get(), path);
      PageCache::drop(fd.get());
    }
    Inventory::setDigest(fields,
                         shaOfOpenFile(fd.get(), scratch.hash, &between, path, opened.st_size));
    xattrs = xattrObject(fd.get(), nullptr, path, scratch);
  }
};

// Told of each entry of a tree as it is described: its key, its fields
// (key and target offsets unused), a link's target and its "xattrs". Files
// come in walk order, after the entries described while they were read.
using EntrySink = std::function<void(std::string_view key, const Inventory::Entry& fields,
                                     std::string_view target, JSON xattrs)>;
// Told of a special file (a named pipe, socket or device: no inventory holds
// one) by its key and mode, in walk order; without one, such a file fails
// the walk with unsupportedSpecialFile.
using SpecialSink = std::function<void(std::string_view key, mode_t mode)>;

}  // namespace

RuntimeFailure invalidNamesFailure(std::vector<std::string> paths) {
  for (std::string& path : paths) path = Text::printable(path);
  std::sort(paths.begin(), paths.end());
  std::string shown;
  const std::size_t listed = std::min(paths.size(), maxNamedPaths);
  for (std::size_t i = 0; i < listed; ++i) {
    if (i > 0) shown += ", ";
    shown += paths[i];
  }
  if (paths.size() > listed) shown += " and " + std::to_string(paths.size() - listed) + " more";
  return RuntimeFailure("File name is not valid UTF-8 in source: " + shown);
}

RuntimeFailure nameFailure(const std::string& first, const std::string& second) {
  if (second.empty()) return invalidNamesFailure({first});
  return RuntimeFailure("Canonically equivalent file names in source: " + Text::printable(first) +
                        " and " + Text::printable(second));
}

std::vector<std::string> recordedXattrNames(std::string_view list, const std::string& where) {
  std::vector<std::string_view> names;
  while (!list.empty()) {
    const std::size_t end = std::min(list.find('\0'), list.size());
    std::string_view name = list.substr(0, end);
    if (!name.empty() && name != provenanceXattr && !FileMetadata::mirrorsAccessControlList(name))
      names.push_back(name);
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  const NameProblems problems = nameProblems(names);
  if (!problems.invalid.empty())
    throw RuntimeFailure("Extended attribute name is not valid UTF-8 on " + Text::printable(where));
  if (problems.equivalent) {
    const auto [a, b] = inOrder(std::string(names[problems.equivalent->first]),
                                std::string(names[problems.equivalent->second]));
    throw RuntimeFailure("Canonically equivalent extended attribute names " + Text::printable(a) +
                         " and " + Text::printable(b) + " on " + Text::printable(where));
  }
  return {names.begin(), names.end()};
}

JSON xattrs(const std::string& path) {
  return xattrObject(-1, path.c_str(), path, threadScratch());
}

namespace {

// The root of a tree: name inside the open folder at (AT_FDCWD: name is a
// path), and the path that names it in failures.
struct TreeRoot {
  int at;
  const char* name;
  const std::string& path;
};

// Describes every entry of the tree at root to sink; the walk and failures
// of inventory().
// listed (when set) is told how many entries there are once the tree is
// listed, before the first is described; special (when set) of each special
// file.
void describeTree(const TreeRoot& top, const Check& check, const InventoryReading& reading,
                  const EntrySink& sink, const std::function<void(std::size_t)>& listed = {},
                  const SpecialSink& special = {}) {
  const std::string& root = top.path;
  Walk walk(root);
  Tree& tree = walk.tree;
  tree.nodes.push_back({FolderName{}, noParent});
  std::optional<dev_t> synced;
  {
    struct stat st;
    if (fstatat(top.at, top.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
      UniqueFd fd(openFolderAt(top.at, top.name));
      if (!fd) throwErrno(root);
      walk.list(fd.get(), 0);
      walk.refuseNamesItCannotHoldApart();
      if (reading.fromDevice) synced = PageCache::syncFileSystem(fd.get(), root);
    }
  }
  if (listed) listed(tree.nodes.size());

  // Only this thread tells the sink: a file's reader fills its
  // PendingFile, which this thread hands on as it takes it.
  std::vector<OpenFolder> open;
  std::string key;

  // Describes an entry that is no regular file (or, for the root, any
  // entry) from its lstat: a link, a folder (opened, and below it the
  // entries that follow when push), or an unsupported special file.
  const auto describeOther = [&](int dirfd, const char* name, std::string_view entryKey,
                                 const std::string& where, const struct stat& st,
                                 std::size_t node, bool push) {
    Inventory::Entry entry;
    entry.mode = static_cast<std::uint16_t>(st.st_mode & 07777);
    Scratch& scratch = threadScratch();
    if (S_ISLNK(st.st_mode)) {
      std::string& target = scratch.linkTarget;
      if (!readLinkAt(dirfd, name, static_cast<std::size_t>(st.st_size), target))
        throwErrno(where);
      if (!Text::isValidUtf8(target))
        throw RuntimeFailure("Link target is not valid UTF-8 in source: " + Text::printable(where));
      entry.type = Inventory::Type::link;
      sink(entryKey, entry, target, xattrObject(-1, where.c_str(), where, scratch));
    } else if (S_ISDIR(st.st_mode)) {
      auto fd = std::make_shared<const UniqueFd>(openFolderAt(dirfd, name));
      if (!*fd) throwErrno(where);
      entry.type = Inventory::Type::directory;
      sink(entryKey, entry, {}, xattrObject(fd->get(), nullptr, where, scratch));
      if (push) open.push_back({node, std::move(fd), node == 0 ? 0 : key.size()});
    } else if (special) {
      special(entryKey, st.st_mode);
    } else {
      throw unsupportedSpecialFile(where, st.st_mode);
    }
  };

  // Files whose digest and attributes are being read, one per slot of the
  // work; the work is destroyed first, so no job outlives the file it
  // writes to. A folder stays open while a file of it waits, so the slots
  // also bound the folders held open.
  std::vector<PendingFile> files(std::max<std::size_t>(1, reading.threads) * 16);
  WorkPool work(reading.threads, files.size(),
                [&](std::size_t slot, const WorkPool::Between& between) {
                  files[slot].read(root, synced, reading, between);
                });
  const auto takeOldest = [&] {
    PendingFile& file = files[work.oldestSlot()];
    work.take(check);
    if (file.other) {
      describeOther(file.dirfd(), file.name, file.key, file.where(root), file.st, 0, false);
    } else {
      sink(file.key, file.fields, {}, std::move(file.xattrs));
    }
    file.folder.reset();
  };
  // The slot of the next file to read, emptied for it.
  const auto nextFile = [&]() -> PendingFile& {
    PendingFile& file = files[work.nextSlot()];
    file.clear();
    return file;
  };

  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    while (work.waiting() >= work.slots()) takeOldest();
    if (check) check();
    try {
      int dirfd = top.at;
      const char* name = top.name;
      if (i != 0) {
        const std::size_t parent = tree.nodes[i].parent;
        while (!open.empty() && open.back().node != parent) open.pop_back();
        // The folder was replaced by something else since the walk.
        if (open.empty()) throwErrno(ENOTDIR, walk.where(i));
        dirfd = open.back().fd->get();
        name = tree.nodes[i].name.in(tree.arena);
        key.resize(open.back().keyLength);
        if (!key.empty()) key += '/';
        key.append(name, tree.nodes[i].name.length);
      }
      const std::string_view entryKey = i == 0 ? std::string_view(".") : std::string_view(key);
      const auto where = [&] { return i == 0 ? root : joinPath(root, key); };

      if (i != 0 && tree.nodes[i].name.type == DT_REG) {
        PendingFile& pending = nextFile();
        pending.key = key;
        pending.folder = open.back().fd;
        pending.name = name;
        work.publish();
        continue;
      }

      struct stat st;
      if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) throwErrno(where());
      if (S_ISREG(st.st_mode)) {
        // A root that is a file, or a file the listing did not type.
        PendingFile& pending = nextFile();
        pending.key = entryKey;
        pending.rootFolder = top.at;
        if (i != 0) pending.folder = open.back().fd;
        pending.name = name;
        pending.statted = true;
        pending.st = st;
        work.publish();
        continue;
      }
      describeOther(dirfd, name, entryKey, where(), st, i, true);
    } catch (...) {
      // The files before this entry fail first, as they would have when
      // read one after another.
      const std::exception_ptr failure = std::current_exception();
      while (work.waiting() > 0) takeOldest();
      std::rethrow_exception(failure);
    }
  }
  while (work.waiting() > 0) takeOldest();
}

// Adds an entry as describeTree tells it.
Inventory::Entry& addDescribed(Inventory& inventory, std::string_view key,
                               const Inventory::Entry& fields, std::string_view target,
                               JSON xattrs) {
  Inventory::Entry& entry = inventory.add(key);
  entry.mode = fields.mode;
  entry.type = fields.type;
  entry.size = fields.size;
  std::memcpy(entry.sha256, fields.sha256, sizeof entry.sha256);
  if (fields.type == Inventory::Type::link) inventory.setTarget(entry, target);
  inventory.setXattrs(entry, std::move(xattrs));
  return entry;
}

}  // namespace

Inventory inventory(const std::string& root, const Check& check, const InventoryReading& reading) {
  Inventory result;
  describeTree({AT_FDCWD, root.c_str(), root}, check, reading,
               [&](std::string_view key, const Inventory::Entry& fields, std::string_view target,
                   JSON xattrs) { addDescribed(result, key, fields, target, std::move(xattrs)); },
               [&](std::size_t entries) { result.reserve(entries); });
  result.finish();
  return result;
}

// --- Inventory -------------------------------------------------------------

namespace {

const JSON::Object noMembers;
const JSON noXattrs{JSON::Object()};

const JSON::Object& membersOf(const JSON& value) {
  return value.object() ? *value.object() : noMembers;
}


// The quarantine attribute differs (a notice), and whether every other
// attribute agrees.
struct XattrsComparison {
  bool quarantineDiffers;
  bool othersEqual;
};

XattrsComparison compareXattrs(const JSON::Object& lx, const JSON::Object& rx) {
  const JSON* lq = lx.find(quarantineXattr);
  const JSON* rq = rx.find(quarantineXattr);
  XattrsComparison result{(lq == nullptr) != (rq == nullptr) || (lq && !(*lq == *rq)), true};
  if (lx.size() - (lq ? 1 : 0) != rx.size() - (rq ? 1 : 0)) {
    result.othersEqual = false;
    return result;
  }
  for (const auto& [name, value] : lx) {
    if (Text::equal(name, quarantineXattr)) continue;
    const JSON* other = rx.find(name);
    if (!other || !(*other == value)) {
      result.othersEqual = false;
      break;
    }
  }
  return result;
}

// Adds the comparison of two entries of one key: a notice when their
// quarantine attribute differs, a mismatch when anything else does.
void compareEntries(const JSON& leftValue, const JSON& rightValue, InventoryComparison& result) {
  const JSON::Object& l = membersOf(leftValue);
  const JSON::Object& r = membersOf(rightValue);
  const auto attributesOf = [](const JSON::Object& entry) -> const JSON::Object& {
    const JSON* x = entry.find("xattrs");
    return x ? membersOf(*x) : noMembers;
  };
  const XattrsComparison xattrs = compareXattrs(attributesOf(l), attributesOf(r));
  if (xattrs.quarantineDiffers) ++result.notices;
  if (!result.matches) return;

  // Every member but "xattrs" equal, and the attributes equal without quarantine.
  const auto membersBesides = [](const JSON::Object& o, std::string_view skip) {
    return o.size() - (o.contains(skip) ? 1 : 0);
  };
  bool same = xattrs.othersEqual && membersBesides(l, "xattrs") == membersBesides(r, "xattrs");
  for (const auto& [name, value] : l) {
    if (!same) break;
    if (Text::equal(name, "xattrs")) continue;
    const JSON* other = r.find(name);
    same = other && *other == value;
  }
  if (!same) result.matches = false;
}

// Notes the first difference of a comparison.
void noteDifference(InventoryComparison& result, std::string_view key, const char* what) {
  result.matches = false;
  if (!result.difference.empty()) return;
  result.differenceKey = std::string(key);
  result.difference = what;
}

// The same for an entry of each of two compact inventories, without their
// JSON form when neither is kept as a document.
void compareEntries(const Inventory& a, const Inventory::Entry& l, const Inventory& b,
                    const Inventory::Entry& r, InventoryComparison& result) {
  using Type = Inventory::Type;
  if (l.type == Type::document || r.type == Type::document) {
    const bool before = result.matches;
    compareEntries(a.entryJSON(l), b.entryJSON(r), result);
    if (before && !result.matches) {
      result.matches = true;
      noteDifference(result, b.key(r), "details");
    }
    return;
  }
  const XattrsComparison xattrs =
      compareXattrs(membersOf(a.xattrs(l)), membersOf(b.xattrs(r)));
  if (xattrs.quarantineDiffers) ++result.notices;
  if (!result.matches) return;
  const char* what = nullptr;
  if (l.type != r.type)
    what = "type";
  else if (l.type == Type::file &&
           (l.size != r.size || std::memcmp(l.sha256, r.sha256, sizeof l.sha256) != 0))
    what = "content";
  else if (l.type == Type::link && !Text::equal(a.target(l), b.target(r)))
    what = "link target";
  else if (l.mode != r.mode)
    what = "mode";
  else if (!xattrs.othersEqual)
    what = "extended attributes";
  if (what) noteDifference(result, b.key(r), what);
}

const char* typeName(Inventory::Type type) {
  switch (type) {
    case Inventory::Type::file: return "file";
    case Inventory::Type::directory: return "directory";
    case Inventory::Type::link: return "link";
    case Inventory::Type::document: break;
  }
  return "";
}

}  // namespace

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendDigest(std::string& out, const Inventory::Entry& entry) {
  for (const std::uint8_t byte : entry.sha256) {
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 15];
  }
}

}  // namespace

bool Inventory::setDigest(Entry& entry, std::string_view hex) {
  // The value of each lower-case hexadecimal digit; 16 for any other byte.
  static constexpr auto values = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(16);
    for (int i = 0; i < 16; ++i) table[static_cast<unsigned char>(hexDigits[i])] = i;
    return table;
  }();
  if (hex.size() != 2 * sizeof entry.sha256) return false;
  std::uint8_t bytes[sizeof entry.sha256];
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    const std::uint8_t high = values[static_cast<unsigned char>(hex[2 * i])];
    const std::uint8_t low = values[static_cast<unsigned char>(hex[2 * i + 1])];
    if ((high | low) & 16) return false;
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  std::memcpy(entry.sha256, bytes, sizeof bytes);
  return true;
}

std::string Inventory::digest(const Entry& entry) {
  std::string out;
  out.reserve(2 * sizeof entry.sha256);
  appendDigest(out, entry);
  return out;
}

Inventory Inventory::fromJSON(const JSON& document) {
  Inventory result;
  for (const auto& [key, value] : membersOf(document)) result.addMember(key, value);
  result.finish();
  return result;
}

void Inventory::reserve(std::size_t entries) { entries_.reserve(entries); }

void Inventory::clear() {
  entries_.clear();
  text_.clear();
  kept_.clear();
  members_ = false;
  nfc_.clear();
}

Inventory::Entry& Inventory::add(std::string_view key) {
  Entry& entry = entries_.emplace_back();
  entry.key = text_.size();
  entry.keyLength = static_cast<std::uint32_t>(key.size());
  text_.append(key);
  return entry;
}

void Inventory::setTarget(Entry& entry, std::string_view target) {
  entry.target = text_.size();
  entry.targetLength = static_cast<std::uint32_t>(target.size());
  text_.append(target);
}

void Inventory::setXattrs(Entry& entry, JSON xattrs) {
  const JSON::Object* object = xattrs.object();
  if (object && object->empty()) return;
  kept_.push_back(std::move(xattrs));
  entry.kept = static_cast<std::uint32_t>(kept_.size());
}

void Inventory::addMember(std::string_view key, JSON value) {
  members_ = true;
  Entry& entry = add(key);
  // The shapes a tree gives, member for member; anything else is kept whole.
  const JSON::Object* object = value.object();
  const std::string* type = value.getString("type");
  const JSON* mode = value.get("mode");
  const JSON* xattrs = value.get("xattrs");
  const std::int64_t* modeValue = mode ? mode->intValue() : nullptr;
  bool compact = object && type && modeValue && *modeValue >= 0 && *modeValue <= 0xFFFF &&
                 xattrs && xattrs->isObject();
  if (compact) {
    entry.mode = static_cast<std::uint16_t>(*modeValue);
    if (*type == "directory" && object->size() == 3) {
      entry.type = Type::directory;
    } else if (*type == "link" && object->size() == 4 && value.getString("target")) {
      entry.type = Type::link;
      setTarget(entry, *value.getString("target"));
    } else if (*type == "file" && object->size() == 5 && value.getString("sha256") &&
               value.get("size") && value.get("size")->intValue() &&
               setDigest(entry, *value.getString("sha256"))) {
      entry.type = Type::file;
      entry.size = *value.get("size")->intValue();
    } else {
      compact = false;
    }
  }
  if (compact) {
    setXattrs(entry, *xattrs);
    return;
  }
  entry.type = Type::document;
  entry.target = 0;
  entry.targetLength = 0;
  kept_.push_back(std::move(value));
  entry.kept = static_cast<std::uint32_t>(kept_.size());
}

void Inventory::finish() {
  std::sort(entries_.begin(), entries_.end(),
            [&](const Entry& a, const Entry& b) { return key(a) < key(b); });
  if (members_) {
    // A document's keys met again keep the first spelling and take the last
    // value, matched as JSONObject::set matches them: the same bytes, or a
    // key whose NFC form is that of an earlier key that is not ASCII.
    bool plain = true;
    for (std::size_t i = 0; i < entries_.size() && plain; ++i)
      plain = isAscii(key(entries_[i])) && (i == 0 || key(entries_[i]) != key(entries_[i - 1]));
    if (!plain) {
      // Added order is the order of the key offsets in the packed text.
      std::sort(entries_.begin(), entries_.end(),
                [](const Entry& a, const Entry& b) { return a.key < b.key; });
      std::map<std::string_view, std::size_t> exact;
      std::map<std::string, std::size_t> byForm;  // of the keys that are not ASCII
      std::vector<Entry> merged;
      merged.reserve(entries_.size());
      for (const Entry& entry : entries_) {
        const std::string_view k = key(entry);
        std::size_t at = merged.size();
        if (const auto found = exact.find(k); found != exact.end()) {
          at = found->second;
        } else if (const auto twin = byForm.find(Text::nfc(k)); twin != byForm.end()) {
          at = twin->second;
        }
        if (at < merged.size()) {
          Entry& first = merged[at];
          const std::size_t keyOffset = first.key;
          const std::uint32_t keyLength = first.keyLength;
          first = entry;
          first.key = keyOffset;
          first.keyLength = keyLength;
          continue;
        }
        exact.emplace(k, at);
        if (!isAscii(k)) byForm.emplace(Text::nfc(k), at);
        merged.push_back(entry);
      }
      entries_ = std::move(merged);
      std::sort(entries_.begin(), entries_.end(),
                [&](const Entry& a, const Entry& b) { return key(a) < key(b); });
    }
    members_ = false;
  }
  entries_.shrink_to_fit();
  text_.shrink_to_fit();
  kept_.shrink_to_fit();
  // A key in NFC is found by the NFC form of what is looked up; only the
  // others need the index.
  nfc_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::string_view k = key(entries_[i]);
    if (isAscii(k)) continue;
    std::string normal = Text::nfc(k);
    if (normal != k) nfc_.emplace(std::move(normal), i);
  }
}

const JSON& Inventory::xattrs(const Entry& entry) const {
  return entry.kept ? kept_[entry.kept - 1] : noXattrs;
}

JSON Inventory::entryJSON(const Entry& entry) const {
  if (entry.type == Type::document) return kept_[entry.kept - 1];
  JSON result = JSON::object({{"mode", static_cast<long long>(entry.mode)}});
  result.set("type", typeName(entry.type));
  if (entry.type == Type::file) {
    result.set("size", static_cast<long long>(entry.size));
    result.set("sha256", digest(entry));
  } else if (entry.type == Type::link) {
    result.set("target", target(entry));
  }
  result.set("xattrs", xattrs(entry));
  return result;
}

JSON Inventory::json() const {
  JSON result{JSON::Object()};
  JSON::Object& object = *result.object();
  for (const Entry& entry : entries_) object.set(key(entry), entryJSON(entry));
  return result;
}

void Inventory::appendPretty(std::string& out, int level, const JSON::Spill& spill) const {
  if (entries_.empty()) {
    out += "{}";
    return;
  }
  // The members of an entry in code-point order: mode, sha256, size, target,
  // type, xattrs.
  const std::string inner = "\n" + std::string(static_cast<std::size_t>(level + 1) * 2, ' ');
  const std::string member = inner + "  ";
  out += '{';
  bool first = true;
  for (const Entry& entry : entries_) {
    if (!first) out += ',';
    first = false;
    if (spill) spill(out);
    out += inner;
    JSON::appendText(out, key(entry));
    out += " : ";
    if (entry.type == Type::document) {
      kept_[entry.kept - 1].appendPretty(out, level + 1);
      continue;
    }
    out += '{';
    out += member;
    out += "\"mode\" : ";
    out += std::to_string(entry.mode);
    out += ',';
    if (entry.type == Type::file) {
      out += member;
      out += "\"sha256\" : \"";
      appendDigest(out, entry);
      out += "\",";
      out += member;
      out += "\"size\" : ";
      out += std::to_string(entry.size);
      out += ',';
    } else if (entry.type == Type::link) {
      out += member;
      out += "\"target\" : ";
      JSON::appendText(out, target(entry));
      out += ',';
    }
    out += member;
    out += "\"type\" : \"";
    out += typeName(entry.type);
    out += "\",";
    out += member;
    out += "\"xattrs\" : ";
    xattrs(entry).appendPretty(out, level + 2);
    out += inner;
    out += '}';
  }
  out += '\n';
  out.append(static_cast<std::size_t>(level) * 2, ' ');
  out += '}';
}

const Inventory::Entry* Inventory::find(std::string_view wanted) const {
  const auto exact = [&](std::string_view k) -> const Entry* {
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), k,
                                     [&](const Entry& e, std::string_view w) { return key(e) < w; });
    return at != entries_.end() && key(*at) == k ? &*at : nullptr;
  };
  if (const Entry* found = exact(wanted)) return found;
  const std::string normal = isAscii(wanted) ? std::string(wanted) : Text::nfc(wanted);
  if (normal != wanted)
    if (const Entry* found = exact(normal)) return found;
  const auto found = nfc_.find(normal);
  return found == nfc_.end() ? nullptr : &entries_[found->second];
}

// Each comparison pairs the entries of canonically equivalent keys. Both
// sides' keys are distinct up to canonical equivalence, so equal sizes and a
// partner for every key of one side mean the same keys.

std::string describeDifference(const InventoryComparison& comparison) {
  if (comparison.difference.empty()) return "";
  return Text::printable(comparison.differenceKey) + " (" + comparison.difference + ")";
}

InventoryComparison compareInventories(const JSON& a, const JSON& b) {
  const JSON::Object& left = membersOf(a);
  const JSON::Object& right = membersOf(b);
  InventoryComparison result{left.size() == right.size(), 0};
  for (const auto& [key, leftValue] : left) {
    const JSON* rightValue = right.find(key);
    if (!rightValue) {
      result.matches = false;
      continue;
    }
    compareEntries(leftValue, *rightValue, result);
  }
  return result;
}

InventoryComparison compareInventories(const Inventory& a, const Inventory& b) {
  InventoryComparison result{true, 0};
  for (const Inventory::Entry& entry : a.entries()) {
    const Inventory::Entry* other = b.find(a.key(entry));
    if (!other) {
      noteDifference(result, a.key(entry), "removed");
      continue;
    }
    compareEntries(a, entry, b, *other, result);
  }
  if (a.size() != b.size()) {
    result.matches = false;
    if (result.difference.empty())
      for (const Inventory::Entry& entry : b.entries())
        if (!a.find(b.key(entry))) {
          noteDifference(result, b.key(entry), "added");
          break;
        }
  }
  return result;
}

std::string specialFileDifference(mode_t mode, Inventory::Type expected) {
  const char* type = typeName(expected);
  return std::string(specialFileType(mode)) + " in place of " +
         (*type ? std::string("a ") + type : std::string("an entry"));
}

InventoryComparison compareWithTree(const Inventory& expected, const std::string& root,
                                    const Check& check, const InventoryReading& reading) {
  return compareWithTree(expected, AT_FDCWD, root, root, check, reading);
}

InventoryComparison compareWithTree(const Inventory& expected, int folder, const std::string& name,
                                    const std::string& path, const Check& check,
                                    const InventoryReading& reading) {
  InventoryComparison result{true, 0};
  // Which entries of expected the tree has, so that one it lacks can be named.
  std::vector<bool> found(expected.size(), false);
  // The partner of an entry of the tree in expected, marked found; null
  // (the entry noted as added) when there is none.
  const auto partnerOf = [&](std::string_view key) {
    const Inventory::Entry* partner = expected.find(key);
    if (partner) {
      found[static_cast<std::size_t>(partner - expected.entries().data())] = true;
    } else {
      noteDifference(result, key, "added");
    }
    return partner;
  };
  // One entry at a time, in a scratch inventory of its own.
  Inventory one;
  describeTree(
      {folder, name.c_str(), path}, check, reading,
      [&](std::string_view key, const Inventory::Entry& fields, std::string_view target,
          JSON xattrs) {
        const Inventory::Entry* partner = partnerOf(key);
        if (!partner) return;
        one.clear();
        const Inventory::Entry& entry = addDescribed(one, key, fields, target, std::move(xattrs));
        compareEntries(expected, *partner, one, entry, result);
      },
      {},
      [&](std::string_view key, mode_t mode) {
        // Never a match: the copy is damaged there, whatever the entry was.
        if (const Inventory::Entry* partner = partnerOf(key))
          noteDifference(result, key, specialFileDifference(mode, partner->type).c_str());
      });
  for (std::size_t i = 0; i < found.size(); ++i)
    if (!found[i]) {
      noteDifference(result, expected.key(expected.entries()[i]), "removed");
      break;
    }
  return result;
}

}  // namespace Files
