#include "backup/library_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/file_metadata.h"
#include "foundation/files.h"
#include "foundation/folder_names.h"
#include "foundation/page_cache.h"
#include "foundation/text.h"

namespace Drives {
namespace {

// The file flags that count: on macOS st_flags without the hidden flag
// (0x8000); on Linux the attributes that have a macOS twin (nodump,
// immutable, append-only) mapped onto it, so that file-system bookkeeping
// attributes never count.
std::int64_t userFlags(const FileMetadata::Status& st) {
#ifdef __APPLE__
  return static_cast<std::int64_t>(st.flags) & ~std::int64_t{0x8000};
#else
  std::int64_t flags = 0;
  if (st.flags & STATX_ATTR_NODUMP) flags |= 0x1;     // UF_NODUMP
  if (st.flags & STATX_ATTR_IMMUTABLE) flags |= 0x2;  // UF_IMMUTABLE
  if (st.flags & STATX_ATTR_APPEND) flags |= 0x4;     // UF_APPEND
  return flags;
#endif
}

std::string linkTarget(int dirfd, const char* name, std::int64_t size) {
  std::string text;
  if (!readLinkAt(dirfd, name, size > 0 ? static_cast<std::size_t>(size) : 4095, text)) return {};
  return text;
}

// Walks the items fd-relative, never following a link below the top level.
class TreeWalk {
 public:
  // Records name in dirfd under key; returns whether it is a folder to walk.
  bool record(int dirfd, const char* name, const std::string& key, const std::string& path) {
    FileMetadata::Status st;
    if (!FileMetadata::statusAt(dirfd, name, st)) throwErrno(path);
    JSON entry = JSON::object(
        {{"mode", static_cast<std::int64_t>(st.mode & 07777)}, {"flags", userFlags(st)}});
    bool folder = false;
    if (S_ISLNK(st.mode)) {
      entry.set("t", "link");
      entry.set("target", linkTarget(dirfd, name, st.size));
    } else if (S_ISDIR(st.mode)) {
      entry.set("t", "dir");
      folder = true;
    } else if (S_ISREG(st.mode)) {
      entry.set("t", "file");
      entry.set("size", st.size);
      entry.set("sha", contentDigest(dirfd, name, path));
    } else {
      throw unsupported(path, st.mode);
    }
    // Keys compare by canonical equivalence: two names that differ only by
    // normalisation, or a name that is no UTF-8, would merge two entries and
    // leave one of them unchecked.
    if (!Text::isValidUtf8(key) || tree_.object()->contains(key))
      throw EngineError(
          "A name in the backup library is not UTF-8 or differs from another only by Unicode "
          "normalisation; the copy cannot be checked");
    tree_.object()->set(key, std::move(entry));
    return folder;
  }

  // Walks the folder name in dirfd, whose key and path are given.
  void walk(int dirfd, const char* name, const std::string& key, const std::string& path) {
    UniqueFd folder(openFolderAt(dirfd, name));
    if (!folder) throwErrno(path);
    std::string arena;
    std::vector<FolderName> names;
    if (!readFolderNames(folder.get(), arena, names)) throwErrno(path);
    for (const FolderName& entry : names) {
      const char* child = entry.in(arena);
      const std::string childKey = key + "/" + child;
      const std::string childPath = path + "/" + child;
      if (record(folder.get(), child, childKey, childPath))
        walk(folder.get(), child, childKey, childPath);
    }
  }

  JSON take() { return std::move(tree_); }

 private:
  // "Unsupported special file in backup library: <path> (<type>)": the
  // user must find it to take it out.
  static EngineError unsupported(const std::string& path, mode_t mode) {
    return EngineError("Unsupported special file in backup library: " + Text::printable(path) +
                       " (" + Files::specialFileType(mode) + ")");
  }

  // The digest of the contents as stored: the cached pages are dropped first,
  // so a copy that was just written and flushed is read back from the device.
  std::string contentDigest(int dirfd, const char* name, const std::string& path) {
    UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) throwErrno(path);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) throwErrno(path);
    if (!S_ISREG(st.st_mode)) throw unsupported(path, st.st_mode);
    PageCache::drop(fd.get());
    return Files::shaOfOpenFile(fd.get(), buffer_, nullptr, path);
  }

  Files::HashBuffer buffer_;
  JSON tree_{JSON::Object()};
};

}  // namespace

JSON tree(const std::string& root, const std::vector<std::string>& items) {
  TreeWalk walk;
  for (const auto& name : items) {
    const std::string path = root + "/" + name;
    struct stat st;
    const bool present = ::stat(path.c_str(), &st) == 0;
    const bool link = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (!present && !link) continue;
    if (walk.record(AT_FDCWD, path.c_str(), name, path))
      walk.walk(AT_FDCWD, path.c_str(), name, path);
  }
  return walk.take();
}

std::size_t differingEntries(const JSON& a, const JSON& b) {
  const JSON::Object* left = a.object();
  const JSON::Object* right = b.object();
  std::size_t count = 0;
  if (left) {
    for (const auto& [path, entry] : *left) {
      const JSON* other = right ? right->find(path) : nullptr;
      if (!other || !(*other == entry)) ++count;
    }
  }
  if (right) {
    for (const auto& [path, entry] : *right) {
      if (!left || !left->contains(path)) ++count;
    }
  }
  return count;
}

}  // namespace Drives
