#include "foundation/tree_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/file_metadata.h"
#include "foundation/folder_names.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "foundation/work_pool.h"

namespace TreeCopy {

namespace {

// Entries handed to one job: enough to outweigh a job's cost, few enough
// that a folder of many files is shared among the threads.
constexpr std::size_t entriesPerJob = 64;
// The buffer of a copy through reads and writes, where the system does not
// copy between the two files itself.
constexpr std::size_t copyBuffer = 128 * 1024;

// Opens rel (a path below the open folder root, "" for root itself) without
// following any link on the way or at its end, and without leaving root.
UniqueFd openBeneath(int root, const std::string& rel, int flags) {
  if (rel.empty()) return UniqueFd(openat(root, ".", flags | O_CLOEXEC));
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC | O_NOFOLLOW);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = syscall(SYS_openat2, root, rel.c_str(), &how, sizeof how);
  if (fd >= 0 || errno != ENOSYS) return UniqueFd(static_cast<int>(fd));
  // A system without openat2: only the last component is kept from links.
  return UniqueFd(openat(root, rel.c_str(), flags | O_CLOEXEC | O_NOFOLLOW));
}

// The bytes of one open file onto another from offset `at` on, through
// reads and writes, up to `end` (or the source's end).
void copyByReading(int in, int out, off_t at, off_t end, const std::string& source,
                   const std::string& destination) {
  thread_local std::unique_ptr<char[]> buffer(new char[copyBuffer]);
  while (at < end) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(end - at, copyBuffer));
    const ssize_t n = pread(in, buffer.get(), want, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      throwErrno(source);
    }
    if (n == 0) return;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w =
          pwrite(out, buffer.get() + done, static_cast<std::size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) throwErrno(w < 0 ? errno : EIO, destination);
      done += w;
    }
    at += n;
  }
}

// Cleared once the system answers that it cannot copy between the two
// trees' file systems (or at all), so that no later file asks again.
std::atomic<bool> systemCopies{true};

// The bytes from `at` to `end` (or the source's end) by the system's own
// copy between files, through reads and writes where it has none.
void copyRange(int in, int out, off_t at, off_t end, const std::string& source,
               const std::string& destination) {
  if (!systemCopies.load(std::memory_order_relaxed)) {
    copyByReading(in, out, at, end, source, destination);
    return;
  }
  loff_t from = at, to = at;
  while (from < end) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(end - from, off_t{1} << 30));
    const ssize_t n = copy_file_range(in, &from, out, &to, want, 0);
    if (n > 0) continue;
    if (n == 0) {
      // The end of the source, or a file system that copies nothing this
      // way: reading tells the two apart.
      copyByReading(in, out, from, end, source, destination);
      return;
    }
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP)
      systemCopies.store(false, std::memory_order_relaxed);
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EBADF || errno == EPERM) {
      copyByReading(in, out, from, end, source, destination);
      return;
    }
    throwErrno(errno == EIO ? destination : source);
  }
}

// The data of a regular file: its stretches of data only, when it has fewer
// blocks than its length holds, then the length.
void copyData(int in, int out, const struct stat& st, const std::string& source,
              const std::string& destination) {
  constexpr off_t toTheEnd = std::numeric_limits<off_t>::max();
  const bool sparse = static_cast<std::int64_t>(st.st_blocks) * 512 < st.st_size;
  if (!sparse) {
    copyRange(in, out, 0, toTheEnd, source, destination);
    return;
  }
  off_t at = 0;
  for (;;) {
    const off_t data = lseek(in, at, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // only a hole is left
      if (errno != EINVAL && errno != EOPNOTSUPP) throwErrno(source);
      copyRange(in, out, at, toTheEnd, source, destination);  // no record of holes
      break;
    }
    const off_t hole = lseek(in, data, SEEK_HOLE);
    if (hole < 0) throwErrno(source);
    copyRange(in, out, data, hole, source, destination);
    at = hole;
  }
  struct stat now;
  if (fstat(in, &now) != 0) throwErrno(source);
  if (ftruncate(out, now.st_size) != 0) throwErrno(destination);
}

class Copier {
 public:
  // threads (at least 1) copy entries at once.
  Copier(const std::string& source, const std::string& destination, int sourceRoot,
         int destinationRoot, unsigned threads)
      : source_(source),
        destination_(destination),
        sourceRoot_(sourceRoot),
        destinationRoot_(destinationRoot),
        jobs_(threads) {}

  // The whole tree below the two roots, the roots' own metadata last.
  void copyTree() {
    folders_.push_back("");
    jobs_.add([this] { readFolder(""); });
    jobs_.run();
    copyLinkedFiles();
    finishFolders();
  }

  // One entry that is no folder: source's last component inside from, as
  // destination's inside to.
  void copyOne(int from, int to, const std::string& fromName, const std::string& toName) {
    struct stat st;
    if (fstatat(from, fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) throwErrno(source_);
    if (S_ISREG(st.st_mode)) {
      copyFile(from, to, "", fromName, toName);
    } else {
      copyNode(from, to, "", fromName, toName, st);
    }
  }

 private:
  std::string sourcePath(const std::string& rel) const { return joinPath(source_, rel); }
  std::string destinationPath(const std::string& rel) const { return joinPath(destination_, rel); }
  UniqueFd openSourceFolder(const std::string& rel) const {
    UniqueFd fd = openBeneath(sourceRoot_, rel, O_RDONLY | O_DIRECTORY);
    if (!fd) throwErrno(sourcePath(rel));
    return fd;
  }
  UniqueFd openDestinationFolder(const std::string& rel) const {
    UniqueFd fd = openBeneath(destinationRoot_, rel, O_RDONLY | O_DIRECTORY);
    if (!fd) throwErrno(destinationPath(rel));
    return fd;
  }

  // A new folder inside the copy: made at once, so that its entries can be
  // made inside it, and finished (its metadata) after them.
  void addFolder(int to, const std::string& rel, const std::string& name) {
    const std::string child = joinPath(rel, name);
    if (mkdirat(to, name.c_str(), 0700) != 0) throwErrno(destinationPath(child));
    {
      std::lock_guard lock(mutex_);
      folders_.push_back(child);
    }
    jobs_.add([this, child] { readFolder(child); });
  }

  // Lists one folder of the source: its folders are made and listed in
  // turn, its other entries copied in jobs of a few dozen.
  void readFolder(const std::string& rel) {
    UniqueFd from = openSourceFolder(rel);
    UniqueFd to = openDestinationFolder(rel);
    std::string arena;
    std::vector<FolderName> entries;
    if (!readFolderNames(from.get(), arena, entries)) throwErrno(sourcePath(rel));
    std::vector<std::string> names;
    for (const FolderName& entry : entries) {
      const char* name = entry.in(arena);
      if (entry.type == DT_DIR) {
        addFolder(to.get(), rel, name);
        continue;
      }
      names.emplace_back(name);
      if (names.size() == entriesPerJob) {
        jobs_.add([this, rel, batch = std::move(names)] { copyEntries(rel, batch); });
        names.clear();
      }
    }
    for (const std::string& name : names) copyEntry(from.get(), to.get(), rel, name, true);
  }

  void copyEntries(const std::string& rel, const std::vector<std::string>& names) {
    UniqueFd from = openSourceFolder(rel);
    UniqueFd to = openDestinationFolder(rel);
    for (const std::string& name : names) copyEntry(from.get(), to.get(), rel, name, true);
  }

  // One entry of any kind; a file with other names (hard links) is set
  // aside when deferLinked, so that all its names in the tree share one copy.
  void copyEntry(int from, int to, const std::string& rel, const std::string& name,
                 bool deferLinked) {
    const std::string path = joinPath(rel, name);
    struct stat st;
    if (fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) throwErrno(sourcePath(path));
    if (S_ISDIR(st.st_mode)) {
      addFolder(to, rel, name);
    } else if (S_ISREG(st.st_mode)) {
      if (deferLinked && st.st_nlink > 1) {
        std::lock_guard lock(mutex_);
        linked_[{st.st_dev, st.st_ino}].push_back(path);
        return;
      }
      copyFile(from, to, path, name, name);
    } else {
      copyNode(from, to, path, name, name, st);
    }
  }

  // A regular file: fromName inside from, as toName inside to; path is its
  // place in the tree, for failures.
  void copyFile(int from, int to, const std::string& path, const std::string& fromName,
                const std::string& toName) {
    TreeCopy::copyFile(from, fromName, to, toName, sourcePath(path), destinationPath(path));
  }

  // A link (as a link), a FIFO, or a device or socket node.
  void copyNode(int from, int to, const std::string& path, const std::string& fromName,
                const std::string& toName, const struct stat& st) {
    const std::string destination = destinationPath(path);
    if (S_ISLNK(st.st_mode)) {
      std::string target;
      if (!readLinkAt(from, fromName.c_str(), static_cast<std::size_t>(st.st_size), target))
        throwErrno(sourcePath(path));
      if (symlinkat(target.c_str(), to, toName.c_str()) != 0) throwErrno(destination);
    } else if (mknodat(to, toName.c_str(), (st.st_mode & S_IFMT) | 0600, st.st_rdev) != 0) {
      throwErrno(destination);
    }
    if (!FileMetadata::copyAt(from, fromName.c_str(), to, toName.c_str())) throwErrno(destination);
  }

  // The folder (below the roots, "" for the roots themselves) and the name
  // of a path in the tree.
  static std::pair<std::string, std::string> placeOf(const std::string& path) {
    auto [folder, name] = splitPath(path);
    return {folder == "." ? std::string() : std::move(folder), std::move(name)};
  }

  // Each file with several names in the tree is copied once, by the
  // threads, under its first name met; the others become links to it.
  void copyLinkedFiles() {
    if (linked_.empty()) return;
    for (const auto& [inode, paths] : linked_) {
      jobs_.add([this, first = paths.front()] {
        const auto [folder, name] = placeOf(first);
        UniqueFd from = openSourceFolder(folder);
        UniqueFd to = openDestinationFolder(folder);
        copyEntry(from.get(), to.get(), folder, name, false);
      });
    }
    jobs_.run();
    for (const auto& [inode, paths] : linked_) {
      const auto [firstFolder, firstName] = placeOf(paths.front());
      UniqueFd original = openDestinationFolder(firstFolder);
      for (std::size_t i = 1; i < paths.size(); ++i) {
        const auto [folder, name] = placeOf(paths[i]);
        UniqueFd into = openDestinationFolder(folder);
        if (linkat(original.get(), firstName.c_str(), into.get(), name.c_str(), 0) != 0)
          throwErrno(destinationPath(paths[i]));
      }
    }
  }

  // Every folder's metadata after everything inside it: a folder was added
  // after its parent, so the list read backwards meets children first.
  void finishFolders() {
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
      UniqueFd from = openSourceFolder(*it);
      UniqueFd to = openDestinationFolder(*it);
      if (!FileMetadata::copy(from.get(), to.get())) throwErrno(destinationPath(*it));
    }
  }

  const std::string source_, destination_;
  const int sourceRoot_, destinationRoot_;
  std::mutex mutex_;
  std::vector<std::string> folders_;
  // The names of each file that has more than one, by device and inode.
  std::map<std::pair<dev_t, ino_t>, std::vector<std::string>> linked_;
  // Last: its threads end before the rest of the copier goes.
  WorkPool jobs_;
};

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

void copyFile(int from, const std::string& fromName, int to, const std::string& toName,
              const std::string& source, const std::string& destination) {
  // Without O_NONBLOCK a named pipe put in the file's place would hold the
  // open until something writes to it; on a regular file it changes nothing.
  UniqueFd in(
      openat(from, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!in) throwErrno(source);
  // The status of the file opened, before reading it changes its access time.
  struct stat opened;
  if (fstat(in.get(), &opened) != 0) throwErrno(source);
  if (!S_ISREG(opened.st_mode))
    throw RuntimeFailure("No longer a regular file when opened for copying: " +
                         Text::printable(source));
  UniqueFd out(openat(to, toName.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
  if (!out) throwErrno(destination);
  copyData(in.get(), out.get(), opened, source, destination);
  if (!FileMetadata::copy(in.get(), out.get(), opened)) throwErrno(destination);
  if (close(out.release()) != 0) throwErrno(destination);
}

void copy(const std::string& sourceGiven, const std::string& destinationGiven, unsigned threads) {
  const std::string source = withoutTrailingSlashes(sourceGiven);
  const std::string destination = withoutTrailingSlashes(destinationGiven);
  threads = std::max(1u, threads);
  struct stat st;
  if (lstat(source.c_str(), &st) != 0) throwErrno(source);
  if (!S_ISDIR(st.st_mode)) {
    const auto [sourceFolder, sourceName] = splitPath(source);
    const auto [destinationFolder, destinationName] = splitPath(destination);
    UniqueFd from(open(sourceFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!from) throwErrno(sourceFolder);
    UniqueFd to(open(destinationFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!to) throwErrno(destinationFolder);
    Copier(source, destination, from.get(), to.get(), 1)
        .copyOne(from.get(), to.get(), sourceName, destinationName);
    return;
  }
  UniqueFd from(open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!from) throwErrno(source);
  struct stat opened;
  if (fstat(from.get(), &opened) != 0) throwErrno(source);
  if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) throwErrno(ESTALE, source);
  if (mkdir(destination.c_str(), 0700) != 0 && errno != EEXIST) throwErrno(destination);
  // An existing folder receives the copy; anything else there fails here.
  UniqueFd to(open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!to) throwErrno(destination);
  Copier(source, destination, from.get(), to.get(), threads).copyTree();
}

}  // namespace TreeCopy
