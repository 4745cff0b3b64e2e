// The registry actions: list the drives, trust a drive, mark it, untrust it
// and change its role. Each loads the configuration, changes the "drives"
// list whole and replaces "settings.json" atomically.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/drives.h"
#include "foundation/errors.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "foundation/sources.h"
#include "foundation/text.h"

namespace Drives {

namespace {

bool isRole(const std::string& role) {
  for (std::string_view known : roles)
    if (Text::equal(role, known)) return true;
  return false;
}

bool hasRole(const JSON& entry, std::string_view role) {
  const std::string* value = entry.getString("role");
  return value && Text::equal(*value, role);
}

// Every entry whose role is "primary" becomes "secondary".
void demotePrimaries(std::vector<JSON>& entries) {
  for (JSON& entry : entries)
    if (hasRole(entry, "primary")) entry.set("role", "secondary");
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += separator;
    out += texts[i];
  }
  return out;
}

// The first entry of that UUID, or EngineError "That drive is not trusted".
JSON& trustedEntry(std::vector<JSON>& entries, const std::string& uuid) {
  // The reference points into the vector, so callers must not add or remove entries while they use
  // it.
  for (JSON& entry : entries)
    if (sameUuid(uuidOf(entry), uuid)) return entry;
  throw EngineError("That drive is not trusted");
}

// The volume of a trusted or to-be-trusted drive, connected and usable;
// refusal names the problems after the given lead text.
VolumeInfo usableVolume(const std::string& uuid, Volumes& volumes, const std::string& problemLead) {
  std::optional<VolumeInfo> info = connectedInfo(uuid, volumes);
  if (!info) throw EngineError("That drive is not connected");
  const std::vector<std::string> found = problems(*info);
  // With the lead "This drive is " and one problem, the text reads "This drive is locked (unlock
  // it first)".
  if (!found.empty()) throw EngineError(problemLead + joined(found, "; "));
  return *info;
}

// The fallback is used for an absent key only; a value of an unexpected type is passed on as it
// is.
JSON valueOr(const JSON& entry, std::string_view key, JSON fallback) {
  const JSON* value = entry.get(key);
  return value ? *value : fallback;
}

bool isMarked(const JSON& entry) {
  const std::string* digest = entry.getString("markerSHA256");
  return digest && !digest->empty();
}

// Builds the row of a mounted volume; entry is null for one that is not trusted. Keys that do not
// apply are left out rather than set to null: name, role and marked need an entry, markerOK a
// marker check, total and free a known usage.
JSON connectedRow(const VolumeInfo& volume, const JSON* entry, Volumes& volumes) {
  std::vector<std::string> found = problems(volume);
  // Taken before the marker check adds its problem: a drive with the wrong marker is ineligible
  // but still shows its library and sizes.
  const bool usable = found.empty();
  // A run refuses a drive without its trust marker: so does the list.
  std::optional<bool> markerOK;
  if (entry && isMarked(*entry) && usable)
    markerOK = markerMatches(*volume.mount, *entry->getString("markerSHA256"));
  // An unset markerOK does not equal false, so an unmarked or unchecked drive gets no problem
  // here.
  if (markerOK == false) found.push_back(markerMismatch);
  JSON row = JSON(JSON::Object());
  row.set("uuid", volume.uuid ? JSON(*volume.uuid) : JSON());
  row.set("volumeName", volume.name && !volume.name->empty()
                            ? *volume.name
                            : lastComponent(volume.mount.value_or("")));
  row.set("mount", volume.mount ? JSON(*volume.mount) : JSON());
  row.set("connected", true);
  row.set("eligible", found.empty());
  JSON problemList = JSON::array();
  for (const std::string& problem : found) problemList.push(problem);
  row.set("problems", problemList);
  row.set("trusted", entry != nullptr);
  // A usable volume is mounted.
  row.set("library", usable ? librarySummary(*volume.mount) : JSON());
  if (usable) {
    if (auto usage = volumes.usage(*volume.mount)) {
      row.set("total", usage->first);
      row.set("free", usage->second);
    }
  }
  if (entry) {
    row.set("name", valueOr(*entry, "name", JSON()));
    row.set("role", valueOr(*entry, "role", "additional"));
    row.set("marked", isMarked(*entry));
    if (markerOK) row.set("markerOK", *markerOK);
  }
  return row;
}

JSON disconnectedRow(const JSON& entry) {
  return JSON::object({{"uuid", valueOr(entry, "uuid", JSON())},
                       {"name", valueOr(entry, "name", JSON())},
                       {"role", valueOr(entry, "role", "additional")},
                       {"trusted", true},
                       {"connected", false}});
}

}  // namespace

// Joins the mounted volumes with the configured entries by UUID key. The first pass follows the
// order of mounted() and notes the keys it has matched; the second adds the entries that were not
// matched, in configuration order.
JSON list(const std::optional<std::string>& config, const std::string& state, Volumes& volumes) {
  const std::vector<JSON> entries = drivesOf(Settings::load(config, state));
  std::map<std::string, const JSON*> byUuid;  // a later entry replaces an earlier one
  // The map points into entries, which therefore must stay unchanged until the rows are built.
  for (const JSON& entry : entries) byUuid[uuidKey(uuidOf(entry))] = &entry;

  JSON rows = JSON::array();
  std::set<std::string> seen;
  for (const VolumeInfo& volume : volumes.mounted()) {
    const std::string key = uuidKey(volume.uuid.value_or(""));
    const auto configured = byUuid.find(key);
    const JSON* entry = configured == byUuid.end() ? nullptr : configured->second;
    // Internal volumes, and those whose internal flag is unknown, appear only
    // when they are configured.
    if (!entry && volume.internalDisk != std::optional<bool>(false)) continue;
    rows.push(connectedRow(volume, entry, volumes));
    if (entry) seen.insert(key);
  }
  for (const JSON& entry : entries)
    if (!seen.count(uuidKey(uuidOf(entry)))) rows.push(disconnectedRow(entry));
  return JSON::object({{"drives", rows}});
}

JSON trust(const std::optional<std::string>& config, const std::string& state,
           const std::string& uuid, const std::optional<std::string>& name, const std::string& role,
           Volumes& volumes, double now) {
  // Held until return, so that the load, the change and the save happen under one lock; mark(),
  // untrust() and setRole() do the same.
  const Settings::ChangeLock lock(state);
  if (!isRole(role)) throw EngineError("Unknown role");
  // An absent name counts as blank. The limit is measured after trimming and in Unicode scalars,
  // so a 60-scalar name with an accented letter passes although it has more bytes.
  const std::string trimmed = Text::trimWhitespaceAndNewlines(name.value_or(""));
  if (trimmed.empty() || Text::scalarCount(trimmed) > 60)
    throw EngineError("Give the drive a name (60 characters or fewer)");
  const VolumeInfo volume = usableVolume(uuid, volumes, "This drive cannot be trusted: ");

  std::vector<JSON> entries = drivesOf(Settings::load(config, state));
  for (const JSON& entry : entries)
    if (sameUuid(uuidOf(entry), uuid)) throw EngineError("This drive is already trusted");
  // The first drive becomes primary whatever role was asked for; a later one asked to be primary
  // takes the role over.
  std::string newRole = role;
  if (entries.empty())
    newRole = "primary";
  else if (Text::equal(role, "primary"))
    demotePrimaries(entries);

  // The drive is written to only here, after the checks above: a refusal before this point leaves
  // both drive and settings as they were. The entry needs the digest, so the marker comes before
  // the save.
  const std::string digest = writeMarker(*volume.mount);
  // The UUID is saved as the volume spells it, not as the caller typed it.
  entries.push_back(JSON::object({{"name", trimmed},
                                  {"uuid", *volume.uuid},
                                  {"role", newRole},
                                  {"added", now},
                                  {"markerSHA256", digest}}));
  saveDrives(config, state, entries);
  return JSON::object({{"trusted", *volume.uuid}, {"drives", entries.size()}});
}

JSON mark(const std::optional<std::string>& config, const std::string& state,
          const std::string& uuid, Volumes& volumes) {
  const Settings::ChangeLock lock(state);
  std::vector<JSON> entries = drivesOf(Settings::load(config, state));
  JSON& entry = trustedEntry(entries, uuid);
  const JSON* digest = entry.get("markerSHA256");
  // A truthy value of another type blocks marking too: a stored 1 is refused, an empty text is
  // not. This comes before the connection check, so a marked drive gets this answer even when it
  // is away.
  if (digest && digest->isTruthy()) throw EngineError("This drive already has a trust marker");
  const VolumeInfo volume = usableVolume(uuid, volumes, "This drive is ");

  entry.set("markerSHA256", writeMarker(*volume.mount));
  saveDrives(config, state, entries);
  return JSON::object({{"marked", uuid}});
}

JSON untrust(const std::optional<std::string>& config, const std::string& state,
             const std::string& uuid) {
  const Settings::ChangeLock lock(state);
  std::vector<JSON> entries = drivesOf(Settings::load(config, state));
  const std::size_t before = entries.size();
  // Removes every entry with that UUID; the change in size tells whether there was one.
  std::erase_if(entries, [&](const JSON& entry) { return sameUuid(uuidOf(entry), uuid); });
  if (entries.size() == before) throw EngineError("That drive is not trusted");
  if (entries.empty())
    throw EngineError("You need at least one trusted drive; add another before removing this one");
  // Without a primary the first remaining entry takes over: from A secondary, B primary and C,
  // removing B leaves A primary and C as it was.
  if (std::none_of(entries.begin(), entries.end(),
                   [](const JSON& e) { return hasRole(e, "primary"); }))
    entries.front().set("role", "primary");
  saveDrives(config, state, entries);
  return JSON::object({{"untrusted", uuid}, {"drives", entries.size()}});
}

JSON setRole(const std::optional<std::string>& config, const std::string& state,
             const std::string& uuid, const std::string& role) {
  const Settings::ChangeLock lock(state);
  if (!isRole(role)) throw EngineError("Unknown role");
  std::vector<JSON> entries = drivesOf(Settings::load(config, state));
  JSON& entry = trustedEntry(entries, uuid);
  // Must come before the new role is set: afterwards it would turn this entry into "secondary" as
  // well. Giving the only primary another role leaves none, as nothing is promoted here, unlike in
  // untrust().
  if (Text::equal(role, "primary")) demotePrimaries(entries);
  entry.set("role", role);
  saveDrives(config, state, entries);
  return JSON::object({{"uuid", uuid}, {"role", role}});
}

// Loads the configuration again so that settings outside the drive list are kept, and drops the
// single "drive" key in favour of the list. The actions above call it with the ChangeLock held.
// The checks come before the write, so a refused list leaves the file untouched.
void saveDrives(const std::optional<std::string>& config, const std::string& state,
                const std::vector<JSON>& entries) {
  JSON configuration = Settings::load(config, state);
  configuration.erase("drive");
  configuration.set("drives", JSON(JSON::Array(entries)));
  if (entries.empty()) throw EngineError("At least one trusted drive is required");
  std::set<std::string> uuids;
  // Keys ignore letter case, so "abc" and "ABC" collide, as do two entries without a text UUID.
  for (const JSON& entry : entries)
    if (!uuids.insert(uuidKey(uuidOf(entry))).second)
      throw EngineError("Trusted drive listed twice");
  // The target is in the state folder even when the configuration was loaded from the preset at
  // config.
  Settings::atomicWrite(state + "/" + Settings::fileName, configuration);
}

}  // namespace Drives
