#include "foundation/aside.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/folder_names.h"
#include "foundation/paths.h"
#include "foundation/random.h"

namespace Aside {

bool isAsideName(std::string_view name) {
  if (name.size() != prefix.size() + 32 || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string moveAside(int fromFolder, const std::string& name, int stateFolder,
                      const std::string& path) {
  const std::string aside = std::string(prefix) + Random::uuidHex();
  if (::renameat(fromFolder, name.c_str(), stateFolder, aside.c_str()) != 0) throwErrno(path);
  return aside;
}

namespace {

// The folders set aside in the open state folder.
std::vector<std::string> asideNames(int state) {
  std::string arena;
  std::vector<FolderName> names;
  std::vector<std::string> aside;
  if (!readFolderNames(state, arena, names)) return aside;
  for (const FolderName& name : names) {
    if (!isAsideName(name.in(arena))) continue;
    struct stat st;
    if (::fstatat(state, name.in(arena), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
      aside.emplace_back(name.in(arena));
  }
  return aside;
}

// The state folder itself may be reached through a link (as "--state" may
// name one); only what lies in it is never followed.
UniqueFd openState(const std::string& state) {
  return UniqueFd(::open(state.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
}

}  // namespace

bool anyWaiting(const std::string& state) {
  UniqueFd folder = openState(state);
  return folder && !asideNames(folder.get()).empty();
}

void removeAll(const std::string& state) {
  UniqueFd folder = openState(state);
  if (!folder) return;
  for (const std::string& name : asideNames(folder.get())) {
    UniqueFd tree(openFolderAt(folder.get(), name.c_str()));
    if (!tree || ::flock(tree.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat st;
    if (::fstat(tree.get(), &st) != 0) continue;
    try {
      removeFolderContents(tree.get(), joinPath(state, name), st.st_dev,
                           "A mount point lies inside a folder set aside");
    } catch (...) {
      continue;
    }
    // Another remover that finished this folder first has already unlinked it.
    ::unlinkat(folder.get(), name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace Aside
