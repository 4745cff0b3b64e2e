#include "backup/folders.h"

#include <sys/stat.h>

#include <cerrno>

#include "foundation/errors.h"

namespace {

// mkdir of every prefix of path that ends at a "/" from index from on, and
// of path itself; then path must be a folder.
void makeFoldersFrom(const std::string& path, std::size_t from) {
  for (std::size_t slash = path.find('/', from);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
      throwErrno(prefix);
    if (slash == std::string::npos) break;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throwErrno(path);
  if (!S_ISDIR(st.st_mode)) throwErrno(EEXIST, path);
}

}  // namespace

void makeFolders(const std::string& path) {
  makeFoldersFrom(path, 1);
}
