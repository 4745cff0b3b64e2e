// Which volume is a usable trusted drive, and the choice of the one drive a
// run or a retention action works on.
#include <string>
#include <vector>

#include "foundation/drives.h"
#include "foundation/errors.h"
#include "foundation/platform/platform_text.h"
#include "foundation/text.h"

namespace Drives {

std::string uuidOf(const JSON& entry) {
  const std::string* uuid = entry.getString("uuid");
  return uuid ? *uuid : std::string();
}

std::string uuidKey(std::string_view uuid) {
  // Normalising comes last so that the key is canonical whatever upper-casing yields; "abc-d" and
  // "ABC-D" both become "ABC-D".
  return Text::nfc(Text::upper(uuid));
}

bool sameUuid(std::string_view a, std::string_view b) {
  return uuidKey(a) == uuidKey(b);
}

std::vector<std::string> problems(const VolumeInfo& info) {
  std::vector<std::string> found;
  // An unreported internal flag counts as internal here, while approvedMount lets it pass, so a
  // volume can have this problem and still be approved.
  if (info.internalDisk.value_or(true)) found.emplace_back("not an external drive");
  if (!info.fileVault) found.emplace_back(PlatformText::host.driveNotEncrypted);
  if (info.locked) found.emplace_back("locked (unlock it first)");
  if (!info.writable) found.emplace_back("read-only");
  if (!info.mount || info.mount->empty()) found.emplace_back("not mounted");
  if (!info.uuid || info.uuid->empty()) found.emplace_back("has no volume ID");
  return found;
}

std::string approvedMount(const JSON& entry, Volumes& volumes) {
  const std::string uuid = uuidOf(entry);
  // An entry without a UUID names no volume; asking would let a volume that
  // reports no UUID pass the comparison below.
  std::optional<VolumeInfo> info;
  if (!uuid.empty()) info = volumes.info(uuid);
  if (!info) throw Disconnected("Unable to identify the volume");
  // The lookup may answer for text that is not a UUID, such as a path, so the volume's own UUID
  // has to match before its mount is used.
  if (!sameUuid(info->uuid.value_or(""), uuid) || !info->mount || info->mount->empty())
    throw Disconnected("Approved drive is not mounted");
  // Usability is judged after identity and mount, so a locked volume without a mount path is
  // reported as not mounted.
  if (info->internalDisk.value_or(false) || !info->fileVault || info->locked || !info->writable)
    throw Disconnected("Approved drive must be external, unlocked, encrypted and writable");
  return *info->mount;
}

std::vector<JSON> trustedDrives(const JSON& configuration) {
  std::vector<JSON> entries;
  const JSON* drives = configuration.get("drives");
  // Any "drives" value except null decides alone: an empty list or a non-list throws and never
  // falls back to "drive".
  if (drives && !drives->isNull()) {
    const JSON::Array* list = drives->arrayValue();
    if (!list || list->empty()) throw RuntimeFailure("No trusted drive is configured");
    entries = *list;
  } else {
    const JSON* legacy = configuration.get("drive");
    if (!legacy || !legacy->isTruthy()) throw RuntimeFailure("No trusted drive is configured");
    entries.push_back(*legacy);
  }
  // Each entry is checked fully before the next, so for UUIDs "a", "A" and a missing one the
  // duplicate at index 1 is reported first.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string* uuid = entries[i].getString("uuid");
    // Trimming serves only the blank test; the entry keeps its text as written.
    if (!entries[i].isObject() || !uuid || Text::trimWhitespaceAndNewlines(*uuid).empty())
      throw RuntimeFailure("Trusted drive entry is missing its UUID");
    for (std::size_t j = 0; j < i; ++j)
      if (sameUuid(uuidOf(entries[j]), *uuid)) throw RuntimeFailure("Trusted drive listed twice");
  }
  return entries;
}

std::vector<JSON> drivesOf(const JSON& configuration) {
  std::vector<JSON> entries;
  const JSON* drives = configuration.get("drives");
  if (drives && !drives->isNull()) {
    // A non-list gives no entries here, where trustedDrives would throw.
    if (const JSON::Array* list = drives->arrayValue())
      for (const JSON& element : *list)
        entries.push_back(element.isObject() ? element : JSON(JSON::Object()));
    return entries;
  }
  const JSON* legacy = configuration.get("drive");
  if (legacy && legacy->isTruthy())
    entries.push_back(legacy->isObject() ? *legacy : JSON(JSON::Object()));
  return entries;
}

void requireMarker(const JSON& entry, const std::string& mount) {
  const JSON* digest = entry.get("markerSHA256");
  if (!digest || !digest->isTruthy()) return;
  // A truthy digest that is not a text becomes empty and still goes through the match, so a
  // malformed entry does not skip the check.
  const std::string expected = digest->isString() ? *digest->string() : std::string();
  if (!markerMatches(mount, expected)) throw Disconnected(markerMismatch);
}

std::pair<std::string, JSON> selectDrive(const JSON& configuration, Volumes& volumes) {
  std::vector<std::pair<std::string, JSON>> candidates;
  // trustedDrives runs outside the try, so configuration errors reach the caller and only approval
  // failures are swallowed.
  for (const JSON& entry : trustedDrives(configuration)) {
    try {
      candidates.emplace_back(approvedMount(entry, volumes), entry);
    } catch (...) {
      // Any drive that cannot be approved now simply is not a candidate.
    }
  }
  if (candidates.empty())
    throw Disconnected("No trusted drive is connected, unlocked, encrypted and writable");
  // The count is settled before any marker is read, so a marker cannot pick between two approved
  // drives.
  if (candidates.size() > 1)
    throw Disconnected("More than one trusted drive is connected; connect one at a time");

  auto& [mount, entry] = candidates.front();
  // This must precede adoptLibrary, which may rename a folder: a drive with the wrong marker has
  // to stay untouched.
  requireMarker(entry, mount);
  try {
    adoptLibrary(mount);
  } catch (const EngineError& refusal) {
    throw RuntimeFailure(refusal.message);
  }
  return std::move(candidates.front());
}

std::optional<VolumeInfo> connectedInfo(const std::string& uuid, Volumes& volumes) {
  if (uuid.empty()) return std::nullopt;
  std::optional<VolumeInfo> info = volumes.info(uuid);
  // Only identity is checked; the volume returned may be locked, read-only or unmounted.
  if (info && info->uuid && sameUuid(*info->uuid, uuid)) return info;
  return std::nullopt;
}

}  // namespace Drives
