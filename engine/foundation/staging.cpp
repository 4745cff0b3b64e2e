/*
 * Creates private folders under random names, and later vets such a folder, clears the immutable
 * flags inside it and renames it aside. setStagingTreeAside first judges the path itself, then
 * opens the state folder and the staging folder and works through those descriptors. A Cleanup
 * object carries the tree walk: vet has to finish before unlock starts, so that a refusal anywhere
 * below comes before the first change. A refusal is thrown as RuntimeFailure, while a failed
 * system call goes through throwErrno.
 */
#include "foundation/staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "foundation/aside.h"
#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/file_metadata.h"
#include "foundation/folder_names.h"
#include "foundation/paths.h"
#include "foundation/random.h"

namespace Files {

namespace {

using FileMetadata::Status;

const char* const invalidTarget = "Invalid staging cleanup target";
const char* const notPrivate = "Staging directory is not private";
const char* const boundary = "Staging filesystem boundary encountered";
const char* const unsafeProtected = "Unsafe protected staging entry";
const char* const changedDuringCleanup = "Staging entry changed during cleanup";

// The path with its symbolic links resolved, or empty when it cannot be.
std::string resolved(const std::string& path) {
  return realPath(path).value_or("");
}

// A trailing slash would make lstat follow a link to a folder, so the link test in vetAndUnlock
// depends on this. "/s/stage-abcd_123//" becomes "/s/stage-abcd_123", and a lone "/" stays.
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A user-immutable entry found while vetting: where it lies below the
// staging folder and what it was then.
struct Locked {
  std::string relative;
  Status status;
};

// Opens a subfolder and makes sure it is the entry that was inspected.
UniqueFd openInspected(int dirfd, const char* name, const Status& inspected,
                       const std::string& where) {
  UniqueFd fd(openFolderAt(dirfd, name));
  if (!fd) throwErrno(where);
  // The name may have been given to another folder between the inspection and the open, so the
  // status is asked of the descriptor and compared by device and inode.
  Status opened;
  if (!FileMetadata::statusAt(fd.get(), "", opened)) throwErrno(where);
  if (opened.dev != inspected.dev || opened.ino != inspected.ino)
    throw RuntimeFailure(changedDuringCleanup);
  return fd;
}

class Cleanup {
 public:
  Cleanup(std::string path, dev_t device) : path_(std::move(path)), device_(device) {}

  // Inspects one entry (the folder itself when relative is empty).
  void inspect(const Status& status, const std::string& relative) {
    // The device is tested before the flag, so an unlocked mount point is refused too, and before
    // vet descends into it.
    if (status.dev != device_) throw RuntimeFailure(boundary);
    if (!status.userImmutable()) return;
    // The flag belongs to the inode, so clearing it on a file with two links would also unlock the
    // other name. Folders are exempt from the count because their link count is not a count of
    // such names.
    const bool acceptable = status.uid == getuid() && !S_ISLNK(status.mode) &&
                            (S_ISDIR(status.mode) || (S_ISREG(status.mode) && status.nlink == 1));
    if (!acceptable) throw RuntimeFailure(unsafeProtected);
    locked_.push_back({relative, status});
  }

  // Inspects everything below the open folder fd, depth first.
  void vet(int fd, const std::string& relative) {
    std::string arena;
    std::vector<FolderName> names;
    if (!readFolderNames(fd, arena, names)) throwErrno(where(relative));
    for (const FolderName& name : names) {
      const std::string child = joinPath(relative, name.in(arena));
      Status status;
      if (!FileMetadata::statusAt(fd, name.in(arena), status)) throwErrno(where(child));
      inspect(status, child);
      // The temporary descriptor lives until the recursive call returns, so one folder stays open
      // for each level of depth. The entry was recorded before its contents, which puts "sub"
      // ahead of "sub/locked" in locked_.
      if (S_ISDIR(status.mode))
        vet(openInspected(fd, name.in(arena), status, where(child)).get(), child);
    }
  }

  // Clears the flag of every vetted entry that is still what it was.
  void unlock(int parent, const char* folderName, int folder) {
    for (const Locked& entry : locked_) {
      int dirfd = parent;
      std::string name = folderName;
      UniqueFd holder;
      if (!entry.relative.empty()) {
        // Walk down component by component, never following a link.
        dirfd = folder;
        // For "deep/er/x" the loop opens deep, then er inside it, and leaves "x" as the name to
        // unlock. An entry directly in the staging folder skips the loop.
        std::size_t start = 0;
        for (std::size_t slash; (slash = entry.relative.find('/', start)) != std::string::npos;
             start = slash + 1) {
          UniqueFd next(openFolderAt(dirfd, entry.relative.substr(start, slash - start).c_str()));
          if (!next) throwErrno(where(entry.relative));
          // The next folder is already open here, so the previous descriptor, which dirfd still
          // named during that open, can now be closed.
          holder = std::move(next);
          dirfd = holder.get();
        }
        name = entry.relative.substr(start);
      }
      Status now;
      if (!FileMetadata::statusAt(dirfd, name.c_str(), now)) throwErrno(where(entry.relative));
      if (!now.sameAs(entry.status)) throw RuntimeFailure(changedDuringCleanup);
      FileMetadata::setUserImmutable(dirfd, name.c_str(), false, where(entry.relative),
                                     &entry.status);
    }
  }

  std::string where(const std::string& relative) const { return joinPath(path_, relative); }

 private:
  std::string path_;
  dev_t device_;
  std::vector<Locked> locked_;
};

}  // namespace

bool isStagingName(std::string_view name) {
  // The length test also protects the later substr, which would throw for a name shorter than the
  // prefix: 6 prefix characters plus 8 random ones make 14.
  if (name.size() != stageNameLength || name.substr(0, stagePrefix.size()) != stagePrefix)
    return false;
  for (char c : name.substr(stagePrefix.size()))
    if (stageAlphabet.find(c) == std::string_view::npos) return false;
  return true;
}

std::string makeStage(const std::string& parent, const RandomIndex& randomIndex) {
  const RandomIndex draw = randomIndex ? randomIndex : RandomIndex(Random::below);
  for (int attempt = 0; attempt < stageAttempts; ++attempt) {
    std::string path = parent + "/" + std::string(stagePrefix);
    // Each attempt draws 8 times. An injected randomIndex has to stay below the size it is given,
    // since at() throws for a larger index.
    for (std::size_t i = stagePrefix.size(); i < stageNameLength; ++i)
      path += stageAlphabet.at(draw(stageAlphabet.size()));
    // mkdir tests and creates in one step, so two runs that draw the same name cannot both get the
    // folder.
    if (mkdir(path.c_str(), 0700) == 0) return path;
    if (errno != EEXIST) throwErrno(path);
  }
  throw RuntimeFailure("Unable to create a staging folder");
}

namespace {

// A staging folder that passed every test and whose locked entries were
// unlocked: the state folder and the staging folder in it.
struct Vetted {
  UniqueFd parent;
  UniqueFd folder;
  std::string path;
  std::string name;
};

Vetted vetAndUnlock(const std::string& given, const std::string& state) {
  Vetted vetted;
  vetted.path = withoutTrailingSlashes(given);
  const std::string& path = vetted.path;
  vetted.name = splitPath(path).second;
  const std::string& name = vetted.name;
  if (!isStagingName(name)) throw RuntimeFailure(invalidTarget);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) throw RuntimeFailure(invalidTarget);
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw RuntimeFailure(invalidTarget);
  const std::string real = resolved(path);
  const std::string realState = resolved(state);
  // An empty result means that resolving failed, so it is ruled out before the comparison and can
  // never pass as a match.
  if (real.empty() || realState.empty() || real.find('/') == std::string::npos ||
      splitPath(real).first != realState)
    throw RuntimeFailure(invalidTarget);

  // This status describes the name itself and is the reference for the checks below. Mode 0750 &
  // 077 leaves 050 and is refused, while 0700 leaves 0.
  if (lstat(path.c_str(), &st) != 0) throwErrno(path);
  if (st.st_uid != getuid() || (st.st_mode & 077) != 0) throw RuntimeFailure(notPrivate);

  // From here on every step works through descriptors of the vetted folder.
  vetted.parent = UniqueFd(openFolderAt(AT_FDCWD, realState.c_str()));
  if (!vetted.parent) throwErrno(state);
  Status top;
  if (!FileMetadata::statusAt(vetted.parent.get(), name.c_str(), top)) throwErrno(path);
  // This ties the earlier checks by path to the entry now reached through the state folder's
  // descriptor.
  if (top.dev != st.st_dev || top.ino != st.st_ino) throw RuntimeFailure(changedDuringCleanup);
  vetted.folder = openInspected(vetted.parent.get(), name.c_str(), top, path);

  Cleanup cleanup(path, st.st_dev);
  cleanup.inspect(top, "");
  cleanup.vet(vetted.folder.get(), "");
  cleanup.unlock(vetted.parent.get(), name.c_str(), vetted.folder.get());
  return vetted;
}

}  // namespace

// The vetted descriptors stay open until the move is done. The same parent descriptor is passed
// twice, because the folder is renamed within the state folder.
std::string setStagingTreeAside(const std::string& given, const std::string& state) {
  Vetted vetted = vetAndUnlock(given, state);
  return Aside::moveAside(vetted.parent.get(), vetted.name, vetted.parent.get(), vetted.path);
}

}  // namespace Files
