// The trusted drives: what is wrong with a volume, which configured drive may
// be used now, the backup library folder on a drive with its trust marker,
// and the registry actions that show and change the list of trusted drives.
//
// A drive entry is a JSON object in the configuration's "drives" list:
// "name", "uuid" (the volume UUID as the platform reports it), "role"
// ("primary", "secondary" or "additional"), "added" (seconds since 1970) and
// "markerSHA256" (lower-case hex SHA-256 of the token in the drive's
// ".trust-marker"). Other keys are carried unchanged. UUIDs always compare
// upper-cased (and canonically).
//
// Volume facts come only through the Volumes interface; nothing here takes
// the global lock.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/json.h"
#include "foundation/platform/platform.h"

namespace Drives {

inline constexpr const char* libraryName = "Halvorn Backup";
inline constexpr const char* oldLibraryName = "Larkspan 2.0";  // the former edition's folder
inline constexpr const char* markerName = ".trust-marker";
inline constexpr std::array<std::string_view, 3> roles = {"primary", "secondary", "additional"};

// ---- UUIDs of entries ----

// The entry's "uuid" when it is a text, else the empty text.
std::string uuidOf(const JSON& entry);
// The form in which UUIDs compare: upper-cased, canonical (NFC).
std::string uuidKey(std::string_view uuid);
// Whether two UUIDs name the same volume (equal uuidKey).
bool sameUuid(std::string_view a, std::string_view b);

// ---- Selection (what a run, ejection and the retention actions use) ----

// Every problem that keeps the volume from being trusted or used, in this
// order: "not an external drive" (internal, or not reported), the host's
// "not encrypted (...)" text, "locked (unlock it first)", "read-only",
// "not mounted", "has no volume ID". Empty when the volume is usable.
std::vector<std::string> problems(const VolumeInfo& info);

// The mount path of the volume of a drive entry, when that volume is
// connected, external (or not reported), encrypted, unlocked and writable.
// Throws Disconnected: "Unable to identify the volume", "Approved drive is
// not mounted" or "Approved drive must be external, unlocked, encrypted and
// writable".
std::string approvedMount(const JSON& entry, Volumes& volumes);

// The drive entries of the configuration ("drives", or the legacy single
// "drive"), in order, each an object with a non-blank "uuid" and no UUID
// twice. Throws RuntimeFailure "No trusted drive is configured", "Trusted
// drive entry is missing its UUID" or "Trusted drive listed twice".
std::vector<JSON> trustedDrives(const JSON& configuration);

// The drive entries as the registry lists them; never fails. A "drives"
// element that is not an object reads as {}.
std::vector<JSON> drivesOf(const JSON& configuration);

// The one usable trusted drive: (mount path, drive entry). Checks its trust
// marker when the entry records one, and adopts a former-edition library
// folder. Throws what trustedDrives throws, Disconnected "No trusted drive is
// connected, unlocked, encrypted and writable", "More than one trusted drive
// is connected; connect one at a time" or "This drive has the right ID but
// not its trust marker; it may be a different drive. Nothing was written to
// it", RuntimeFailure for a library folder that cannot be adopted, or the
// OSError of a failed rename.
std::pair<std::string, JSON> selectDrive(const JSON& configuration, Volumes& volumes);

// The trust-marker rule of a chosen drive: when the entry's "markerSHA256"
// is truthy, the drive at mount must hold the marker of that digest (the
// empty text when it is not a text). Throws Disconnected markerMismatch
// otherwise.
void requireMarker(const JSON& entry, const std::string& mount);
// Why a drive without its trust marker is refused, by runs and in the
// problems of the drives list alike.
inline constexpr const char* markerMismatch =
    "This drive has the right ID but not its trust marker; it may be a different drive. "
    "Nothing was written to it";

// The volume of that UUID when the volume's own UUID is it, else absent.
std::optional<VolumeInfo> connectedInfo(const std::string& uuid, Volumes& volumes);

// ---- The library folder and the trust marker ----

// mount + "/Halvorn Backup" when it exists or is a link, else mount +
// "/Larkspan 2.0" when that exists or is a link, else mount + "/Halvorn Backup".
std::string libraryPath(const std::string& mount);
// libraryPath(mount) + "/.trust-marker".
std::string markerPath(const std::string& mount);

// Renames a former-edition library folder to "Halvorn Backup"; true when it
// did. Throws EngineError when either folder is a link or both exist, and
// OSError when the rename fails.
bool adoptLibrary(const std::string& mount);

// Writes a new trust marker (a fresh random token) into the drive's library
// folder, creating the folder when needed, and returns the token's digest to
// keep as "markerSHA256". Throws what adoptLibrary throws, EngineError "The
// backup folder on this drive is a link; refusing to mark it", or OSError.
std::string writeMarker(const std::string& mount);

// Whether the drive's ".trust-marker" (a regular file, not a link) holds a
// token whose digest is exactly expected. Never fails.
bool markerMatches(const std::string& mount, const std::string& expected);

// The "library" value of a drives row: null when there is no readable
// "CURRENT.json" yet (or a link is in the way), {"runID", "created"} from it,
// or {"runID": null, "created": null, "unreadable": true}.
JSON librarySummary(const std::string& mount);

// ---- Registry actions (each answers the object the entry point prints) ----

// {"drives": rows}: the connected external or configured volumes in mount
// order, then the configured drives that are not connected.
JSON list(const std::optional<std::string>& config, const std::string& state, Volumes& volumes);

// Trusts a connected usable drive under a name (1 to 60 scalars once
// trimmed), writes its trust marker and saves the new entry.
// {"trusted": the volume's UUID, "drives": count}.
JSON trust(const std::optional<std::string>& config, const std::string& state,
           const std::string& uuid, const std::optional<std::string>& name, const std::string& role,
           Volumes& volumes, double now);

// Gives a trusted drive without a marker its trust marker. {"marked": uuid}.
JSON mark(const std::optional<std::string>& config, const std::string& state,
          const std::string& uuid, Volumes& volumes);

// Removes a drive from the list (never the last one). {"untrusted": uuid,
// "drives": count}. The drive itself is left as it is.
JSON untrust(const std::optional<std::string>& config, const std::string& state,
             const std::string& uuid);

// Changes a drive's role. {"uuid": uuid, "role": role}.
JSON setRole(const std::optional<std::string>& config, const std::string& state,
             const std::string& uuid, const std::string& role);

// Writes entries as the configuration's "drives" (dropping the legacy
// "drive") to state + "/settings.json". Throws EngineError "At least one
// trusted drive is required" or "Trusted drive listed twice", or what
// loading and writing the settings throw.
void saveDrives(const std::optional<std::string>& config, const std::string& state,
                const std::vector<JSON>& entries);

}  // namespace Drives
