// The recovery-point summary: every point with what it stores and what its
// removal would give back, the current point and the drive's space.
#include <sys/statvfs.h>

#include <algorithm>

#include "backup/retention.h"
#include "backup/retention_library.h"
#include "foundation/drives.h"
#include "foundation/text.h"

namespace Retention {
namespace {

// How many points with a manifest use each entry, counted once for the
// whole library, so "what no other point uses" is a lookup per entry.
std::vector<std::uint32_t> usersPerEntry(const Library& library) {
  // Entry numbers in uses index this vector directly, so each one must be below entryCount.
  std::vector<std::uint32_t> users(library.entryCount, 0);
  for (const auto& point : library.points)
    for (std::uint32_t entry : point.uses) ++users[entry];
  return users;
}

// The sizes of the point's stored entries that no other point uses.
std::int64_t freedIfRemoved(const LibraryPoint& point, const std::vector<std::uint32_t>& users) {
  // The figure is for removing this point alone. If A stores an entry that B also uses, A's row
  // leaves it out, though removing both points would free it, so adding up rows can understate a
  // joint removal.
  std::int64_t freed = 0;
  for (const auto& [entry, size] : point.stored) {
    // The binary search needs uses to be sorted. Taking off the point's own use leaves the other
    // users: 2 - 1 = 1 keeps the entry, 1 - 1 = 0 frees it, and a stored entry that no point uses
    // gives 0 - 0 and is freed too. The unsigned count can't wrap, because an own use has already
    // been counted in users.
    const bool ownUse = std::binary_search(point.uses.begin(), point.uses.end(), entry);
    if (users[entry] - (ownUse ? 1 : 0) == 0) freed += size;
  }
  return freed;
}

}  // namespace

// Returns total and free bytes, or two zeros when statvfs fails. Free is f_bavail, the blocks open
// to unprivileged users, which can be less than all free blocks.
std::pair<std::int64_t, std::int64_t> diskUsage(const std::string& path) {
  struct statvfs vfs;
  if (::statvfs(path.c_str(), &vfs) != 0) return {0, 0};
  const auto fragment = static_cast<std::int64_t>(vfs.f_frsize);
  return {fragment * static_cast<std::int64_t>(vfs.f_blocks),
          fragment * static_cast<std::int64_t>(vfs.f_bavail)};
}

std::vector<std::string> spaceWarnings(std::int64_t total, std::int64_t free,
                                       std::int64_t latestBackupSize) {
  std::vector<std::string> warnings;
  // The comparison is strict, so a total and free of 0 give no warning here.
  if (static_cast<double>(free) < static_cast<double>(total) * lowFreeFraction)
    warnings.emplace_back("Less than 10% of the drive is free");
  // free < lowFreePoints × latest, without forming the product (free >= 0).
  if (latestBackupSize >= 1 && (free < 0 || latestBackupSize > free / lowFreePoints))
    warnings.emplace_back("Fewer than 2 full backups would still fit");
  return warnings;
}

namespace {

JSON spaceAnswer(std::int64_t total, std::int64_t free, std::int64_t latestBackupSize) {
  JSON warnings = JSON::array();
  for (auto& warning : spaceWarnings(total, free, latestBackupSize))
    warnings.push(std::move(warning));
  // Must be read before warnings is moved into the answer below.
  const bool lowSpace = !warnings.arrayValue()->empty();
  return JSON::object({{"total", total},
                       {"free", free},
                       {"latestBackupSize", latestBackupSize},
                       {"lowSpace", lowSpace},
                       {"warnings", std::move(warnings)}});
}

}  // namespace

// Sizes just the current point when its id and components suffice, and falls back to reading the
// whole library through summary() otherwise.
JSON spaceSummary(const std::string& mount, const JSON& current, const JSON& components) {
  std::optional<std::int64_t> latestBackupSize;
  const std::string* id = current.string();
  if (id && !id->empty()) latestBackupSize = usedSize(Drives::libraryPath(mount), *id, components);
  if (!latestBackupSize) {
    JSON whole = summary(mount);
    // Copies just the keys that are present: for a missing library summary() returns no space
    // figures, so this answer stays an empty object.
    JSON answer{JSON::Object()};
    for (const char* key : {"total", "free", "latestBackupSize", "lowSpace", "warnings"})
      if (const JSON* value = whole.get(key)) answer.set(key, *value);
    return answer;
  }
  const auto [total, free] = diskUsage(mount);
  return spaceAnswer(total, free, *latestBackupSize);
}

JSON summary(const std::string& mount) {
  const Library library = readLibrary(Drives::libraryPath(mount));
  if (!library.exists) return JSON::object({{"points", JSON::array()}, {"current", nullptr}});

  const std::string* current = library.current.string();
  const std::vector<std::uint32_t> users = usersPerEntry(library);
  JSON rows = JSON::array();
  // Counts what the current point itself stores, while latestBackupSize below is its usedSize.
  std::int64_t latestStored = 0;
  for (const auto& point : library.points) {
    const bool isCurrent = current && Text::equal(*current, point.id);
    if (isCurrent) latestStored = point.storedSize;
    rows.push(JSON::object({{"id", point.id},
                            {"created", point.created},
                            {"current", isCurrent},
                            {"stored", point.storedSize},
                            {"freedIfRemoved", freedIfRemoved(point, users)},
                            {"manifest", point.hasManifest}}));
  }

  const auto [total, free] = diskUsage(mount);
  // Stays 0 when there is no current id, no such point or no manifest, and a size of 0 turns off
  // the warning about full backups that still fit.
  std::int64_t latestBackupSize = 0;
  if (current && !current->empty())
    if (auto found = findPoint(library, *current); found && library.points[*found].hasManifest)
      latestBackupSize = library.points[*found].usedSize;

  JSON answer = spaceAnswer(total, free, latestBackupSize);
  answer.set("points", std::move(rows));
  answer.set("current", library.current);
  answer.set("latestStored", latestStored);
  return answer;
}

}  // namespace Retention
