/*
 * Turns the block counts of statvfs into bytes: 4096-byte fragments, 1000 in total and 250
 * available, give (4096000, 1024000).
 */
#include "foundation/platform/file_system_usage.h"

#include <sys/statvfs.h>

std::optional<std::pair<std::int64_t, std::int64_t>> fileSystemUsage(const std::string& path) {
  // c_str() would end at the zero byte, and another path would be measured.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  struct statvfs facts;
  if (statvfs(path.c_str(), &facts) != 0) return std::nullopt;
  auto fragment = static_cast<std::int64_t>(facts.f_frsize);
  return std::make_pair(fragment * static_cast<std::int64_t>(facts.f_blocks),
                        fragment * static_cast<std::int64_t>(facts.f_bavail));
}
