#include "foundation/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace Paths {

std::string home() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string defaultState() { return home() + "/Library/Application Support/Halvorn Backup"; }

}  // namespace Paths
