#include "backup/library_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

#include <cerrno>
#include <set>

#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/sha256.h"
#include "foundation/text.h"

namespace Drives {
namespace {

constexpr std::int64_t hiddenFlag = 0x8000;

// The user-visible file flags. On macOS these are st_flags; on Linux the
// inode flags that have a macOS twin are mapped onto it (nodump, immutable,
// append-only), so file-system bookkeeping flags such as extents never count.
std::int64_t fileFlags(const std::string& path, const struct stat& st) {
#ifdef __APPLE__
  return static_cast<std::int64_t>(st.st_flags) & ~hiddenFlag;
#else
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return 0;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  int inode = 0;
  if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &inode) != 0) return 0;
  std::int64_t flags = 0;
  if (inode & FS_NODUMP_FL) flags |= 0x1;      // UF_NODUMP
  if (inode & FS_IMMUTABLE_FL) flags |= 0x2;   // UF_IMMUTABLE
  if (inode & FS_APPEND_FL) flags |= 0x4;      // UF_APPEND
  return flags;
#endif
}

// The digest of a file's contents as stored: its cached pages are dropped
// first, so a copy that was just written is read back from the device.
std::string contentDigest(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) throwErrno(path);
#ifdef __APPLE__
  ::fcntl(fd.get(), F_NOCACHE, 1);
#else
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
#endif
  Sha256 hash;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n == 0) return hash.finishHex();
    if (n < 0) {
      if (errno == EINTR) continue;
      throwErrno(path);
    }
    hash.update(buffer.data(), static_cast<std::size_t>(n));
  }
}

std::string linkTarget(const std::string& path, const struct stat& st) {
  std::string text(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096, '\0');
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

class TreeWalk {
 public:
  explicit TreeWalk(const std::string& root) : prefix_(root + "/") {}

  // Records path; returns whether it is a folder to walk (lstat, so never a link).
  bool record(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) throwErrno(path);
    JSON entry = JSON::object({{"mode", static_cast<std::int64_t>(st.st_mode & 07777)},
                               {"flags", fileFlags(path, st)}});
    bool folder = false;
    if (S_ISLNK(st.st_mode)) {
      entry.set("t", "link");
      entry.set("target", linkTarget(path, st));
    } else if (S_ISDIR(st.st_mode)) {
      entry.set("t", "dir");
      folder = true;
    } else if (S_ISREG(st.st_mode)) {
      entry.set("t", "file");
      entry.set("size", static_cast<std::int64_t>(st.st_size));
      entry.set("sha", contentDigest(path));
    } else {
      throw EngineError("Unsupported special file in backup library");
    }
    std::string key = path.substr(prefix_.size());
    // Keys are compared by canonical equivalence: two names that differ only
    // by normalisation, or a name that is no UTF-8, would merge two entries
    // and leave one of them unchecked.
    if (!Text::isValidUtf8(key) || tree_.object()->contains(key))
      throw EngineError(
          "A name in the backup library is not UTF-8 or differs from another only by Unicode "
          "normalisation; the copy cannot be checked");
    tree_.object()->set(key, std::move(entry));
    return folder;
  }

  void walk(const std::string& folder) {
    for (const auto& name : listing(folder)) {
      const std::string path = folder + "/" + name;
      if (record(path)) walk(path);
    }
  }

  JSON take() { return std::move(tree_); }

 private:
  static std::vector<std::string> listing(const std::string& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) throwErrno(folder);
    DIR* dir = ::fdopendir(fd.get());
    if (!dir) throwErrno(folder);
    fd.release();
    std::vector<std::string> names;
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
      errno = 0;
    }
    const int failure = errno;
    ::closedir(dir);
    if (failure != 0) throwErrno(failure, folder);
    return names;
  }

  std::string prefix_;
  JSON tree_{JSON::Object()};
};

}  // namespace

JSON tree(const std::string& root, const std::vector<std::string>& items) {
  TreeWalk walk(root);
  for (const auto& name : items) {
    const std::string path = root + "/" + name;
    struct stat st;
    const bool present = ::stat(path.c_str(), &st) == 0;
    const bool link = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (!present && !link) continue;
    if (walk.record(path)) walk.walk(path);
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
