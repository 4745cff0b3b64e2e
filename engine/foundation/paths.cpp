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

std::string defaultState() {
#ifdef __APPLE__
  return home() + "/Library/Application Support/Halvorn Backup";
#else
  // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
  const char* data = std::getenv("XDG_DATA_HOME");
  const std::string folder = data && data[0] == '/' ? data : home() + "/.local/share";
  return folder + "/Halvorn Backup";
#endif
}

}  // namespace Paths
