// The failure texts that depend on the platform: what the macOS platform and
// the Linux platform check, and how each tells the user to mend it. The
// platform classes use their own set; code that does not know its platform
// object (drive problems, the answer to a refused operation, an ejection
// that failed) uses the host's set, the one of the system the engine runs on.
#pragma once

#include <optional>
#include <string>

namespace PlatformText {

// Texts every platform shares.
inline constexpr const char* unableToLocateStaging = "Unable to locate internal staging volume";
inline constexpr const char* unableToIdentify = "Unable to identify the volume";
inline constexpr const char* cannotCheckLegacy = "Cannot check for an existing backup process";
inline constexpr const char* cannotCheckVault = "Cannot establish whether the vault is mounted";

// The texts of one platform.
struct Set {
  // A state folder not on an internal, encrypted volume.
  const char* stagingNotEncrypted;
  // A drive problem: a volume that is not encrypted.
  const char* driveNotEncrypted;
  // The answer to an operation the system refused (EPERM).
  const char* operationNotPermitted;
  // The user text of an ejection that failed three times; dissenter is the
  // path of the process that kept the disk busy, when known.
  std::string (*ejectFailed)(const std::optional<std::string>& dissenter);
};

std::string macEjectFailed(const std::optional<std::string>& dissenter);
std::string linuxEjectFailed(const std::optional<std::string>& dissenter);

// macOS: FileVault for the state folder's volume, APFS Encrypted drives,
// the privacy setting for removable volumes.
inline constexpr Set onMac{
    "Internal staging requires a FileVault-encrypted internal volume",
    "not encrypted (format it as APFS Encrypted)",
    "macOS blocked Halvorn Backup from using this drive. Open System Settings \u203a "
    "Privacy & Security \u203a Files & Folders, switch on Removable Volumes for Halvorn "
    "Backup, then try again.",
    macEjectFailed,
};

// Linux: a dm-crypt (for example LUKS) volume for the state folder and the
// drive; the refusal comes from permissions or mount options.
inline constexpr Set onLinux{
    "Internal staging requires an internal volume encrypted with dm-crypt (for example LUKS)",
    "not encrypted (format it as an encrypted volume, for example LUKS)",
    "The system refused Halvorn Backup access to this drive (operation not permitted). "
    "Check the drive's mount options and this account's permissions on it, then try again.",
    linuxEjectFailed,
};

#if defined(__APPLE__)
inline constexpr const Set& host = onMac;
#else
inline constexpr const Set& host = onLinux;
#endif

}  // namespace PlatformText
