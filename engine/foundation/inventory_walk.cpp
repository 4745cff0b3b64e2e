#include "foundation/inventory_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/file_metadata.h"
#include "foundation/folder_names.h"
#include "foundation/library_folder.h"
#include "foundation/page_cache.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "foundation/work_pool.h"

namespace Files {

namespace {

const char* const metadataChanged = "File metadata changed while reading";
constexpr std::size_t noParent = std::numeric_limits<std::size_t>::max();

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
    if (Text::isAscii(names[i])) continue;
    allAscii = false;
    if (!Text::isValidUtf8(names[i])) problems.invalid.push_back(i);
  }
  if (allAscii) return problems;  // distinct bytes, and ASCII texts are their own canonical form
  std::vector<std::pair<std::string, std::size_t>> forms;
  forms.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (Text::isAscii(names[i]))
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
  std::string where(const std::string& root) const { return folder ? joinPath(root, key) : root; }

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

// The listing of the tree at top, before anything is described: the whole
// tree when it is a folder (its names refused when an inventory cannot hold
// them apart), and the device of the file system made durable when the
// data is read from the device.
std::optional<dev_t> listTree(const TreeRoot& top, const InventoryReading& reading, Walk& walk) {
  walk.tree.nodes.push_back({FolderName{}, noParent});
  struct stat st;
  if (fstatat(top.at, top.name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return {};
  UniqueFd fd(openFolderAt(top.at, top.name));
  if (!fd) throwErrno(top.path);
  walk.list(fd.get(), 0);
  walk.refuseNamesItCannotHoldApart();
  if (reading.fromDevice) return PageCache::syncFileSystem(fd.get(), top.path);
  return {};
}

// Describes the entries of a listed tree in walk order. Only the calling
// thread tells the sinks: a file's reader fills its PendingFile, which this
// thread hands on as it takes it.
class Description {
 public:
  Description(const TreeRoot& top, const Check& check, const InventoryReading& reading,
              const EntrySink& sink, const SpecialSink& special, const Walk& walk,
              std::optional<dev_t> synced)
      : top_(top),
        check_(check),
        reading_(reading),
        sink_(sink),
        special_(special),
        walk_(walk),
        synced_(synced),
        files_(std::max<std::size_t>(1, reading.threads) * 16),
        work_(reading.threads, files_.size(),
              [this](std::size_t slot, const WorkPool::Between& between) {
                files_[slot].read(top_.path, synced_, reading_, between);
              }) {}

  void describeAll() {
    const Tree& tree = walk_.tree;
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
      while (work_.waiting() >= work_.slots()) takeOldest();
      if (check_) check_();
      try {
        describe(i);
      } catch (...) {
        // The files before this entry fail first, as they would have when
        // read one after another.
        const std::exception_ptr failure = std::current_exception();
        while (work_.waiting() > 0) takeOldest();
        std::rethrow_exception(failure);
      }
    }
    while (work_.waiting() > 0) takeOldest();
  }

 private:
  // The entry of node i: a file handed to the work, anything else
  // described here.
  void describe(std::size_t i) {
    const Tree& tree = walk_.tree;
    int dirfd = top_.at;
    const char* name = top_.name;
    if (i != 0) {
      dirfd = enterFolderOf(i);
      name = tree.nodes[i].name.in(tree.arena);
    }
    const std::string_view entryKey = i == 0 ? std::string_view(".") : std::string_view(key_);
    if (i != 0 && tree.nodes[i].name.type == DT_REG) {
      PendingFile& pending = nextFile();
      pending.key = key_;
      pending.folder = open_.back().fd;
      pending.name = name;
      work_.publish();
      return;
    }
    const std::string where = i == 0 ? top_.path : joinPath(top_.path, key_);
    struct stat st;
    if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) throwErrno(where);
    if (S_ISREG(st.st_mode)) {
      // A root that is a file, or a file the listing did not type.
      PendingFile& pending = nextFile();
      pending.key = entryKey;
      pending.rootFolder = top_.at;
      if (i != 0) pending.folder = open_.back().fd;
      pending.name = name;
      pending.statted = true;
      pending.st = st;
      work_.publish();
      return;
    }
    describeOther(dirfd, name, entryKey, where, st, i, true);
  }

  // The open folder of node i (not the root), its key made that of node i.
  int enterFolderOf(std::size_t i) {
    const Tree::Node& node = walk_.tree.nodes[i];
    while (!open_.empty() && open_.back().node != node.parent) open_.pop_back();
    // The folder was replaced by something else since the walk.
    if (open_.empty()) throwErrno(ENOTDIR, walk_.where(i));
    key_.resize(open_.back().keyLength);
    if (!key_.empty()) key_ += '/';
    key_.append(node.name.in(walk_.tree.arena), node.name.length);
    return open_.back().fd->get();
  }

  // Describes an entry that is no regular file (or, for the root, any
  // entry) from its lstat: a link, a folder (opened, and below it the
  // entries that follow when push), or an unsupported special file.
  void describeOther(int dirfd, const char* name, std::string_view entryKey,
                     const std::string& where, const struct stat& st, std::size_t node, bool push) {
    Inventory::Entry entry;
    entry.mode = static_cast<std::uint16_t>(st.st_mode & 07777);
    Scratch& scratch = threadScratch();
    if (S_ISLNK(st.st_mode)) {
      std::string& target = scratch.linkTarget;
      if (!readLinkAt(dirfd, name, static_cast<std::size_t>(st.st_size), target)) throwErrno(where);
      if (!Text::isValidUtf8(target))
        throw RuntimeFailure("Link target is not valid UTF-8 in source: " + Text::printable(where));
      entry.type = Inventory::Type::link;
      sink_(entryKey, entry, target, xattrObject(-1, where.c_str(), where, scratch));
    } else if (S_ISDIR(st.st_mode)) {
      auto fd = std::make_shared<const UniqueFd>(openFolderAt(dirfd, name));
      if (!*fd) throwErrno(where);
      entry.type = Inventory::Type::directory;
      sink_(entryKey, entry, {}, xattrObject(fd->get(), nullptr, where, scratch));
      if (push) open_.push_back({node, std::move(fd), node == 0 ? 0 : key_.size()});
    } else if (special_) {
      special_(entryKey, st.st_mode);
    } else {
      throw unsupportedSpecialFile(where, st.st_mode);
    }
  }

  void takeOldest() {
    PendingFile& file = files_[work_.oldestSlot()];
    work_.take(check_);
    if (file.other) {
      describeOther(file.dirfd(), file.name, file.key, file.where(top_.path), file.st, 0, false);
    } else {
      sink_(file.key, file.fields, {}, std::move(file.xattrs));
    }
    file.folder.reset();
  }

  // The slot of the next file to read, emptied for it.
  PendingFile& nextFile() {
    PendingFile& file = files_[work_.nextSlot()];
    file.clear();
    return file;
  }

  const TreeRoot& top_;
  const Check& check_;
  const InventoryReading& reading_;
  const EntrySink& sink_;
  const SpecialSink& special_;
  const Walk& walk_;
  const std::optional<dev_t> synced_;
  // The folders that hold the entry described and the entries after it,
  // and the entry's key.
  std::vector<OpenFolder> open_;
  std::string key_;
  // Files whose digest and attributes are being read, one per slot of the
  // work; the work is destroyed first, so no job outlives the file it
  // writes to. A folder stays open while a file of it waits, so the slots
  // also bound the folders held open.
  std::vector<PendingFile> files_;
  WorkPool work_;
};

}  // namespace

void describeTree(const TreeRoot& top, const Check& check, const InventoryReading& reading,
                  const EntrySink& sink, const std::function<void(std::size_t)>& listed,
                  const SpecialSink& special) {
  Walk walk(top.path);
  const std::optional<dev_t> synced = listTree(top, reading, walk);
  if (listed) listed(walk.tree.nodes.size());
  Description(top, check, reading, sink, special, walk, synced).describeAll();
}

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

Inventory inventory(const std::string& root, const Check& check, const InventoryReading& reading) {
  Inventory result;
  describeTree(
      {AT_FDCWD, root.c_str(), root}, check, reading,
      [&](std::string_view key, const Inventory::Entry& fields, std::string_view target,
          JSON xattrs) { addDescribed(result, key, fields, target, std::move(xattrs)); },
      [&](std::size_t entries) { result.reserve(entries); });
  result.finish();
  return result;
}

}  // namespace Files
