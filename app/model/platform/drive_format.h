// DriveFormat: how a trusted drive of this platform is encrypted, in the
// words the views use when they describe a drive or ask for one. macOS
// trusts APFS (Encrypted) volumes; Linux trusts volumes on a dm-crypt
// mapping (usually LUKS), the check the engine's Linux platform makes.
#pragma once

#include <QString>

namespace DriveFormat {

struct Words {
  // After a trusted drive's volume name: "Volume Office · APFS encrypted".
  const char* encrypted;
  // What a drive must be, after "external and" / "an external drive".
  const char* requirement;
  // How to make such a drive, for the setup assistant.
  const char* formatHelp;
};

inline constexpr Words onMac{"APFS encrypted", "formatted as APFS (Encrypted)",
                             "Disk Utility can format one. Formatting erases the drive."};
inline constexpr Words onLinux{"dm-crypt encrypted", "encrypted with dm-crypt (for example LUKS)",
                               "A disk tool such as GNOME Disks can format one with LUKS encryption. Formatting "
                               "erases the drive."};

#if defined(__APPLE__)
inline constexpr const Words& host = onMac;
#else
inline constexpr const Words& host = onLinux;
#endif

// "An external drive formatted as APFS (Encrypted)": what setup asks for.
inline QString neededDrive(const Words& words = host) {
  return QStringLiteral("An external drive ") + QString::fromUtf8(words.requirement);
}

// The add-drive sheet's and the setup drive page's explanation.
inline QString connectHint(const Words& words = host) {
  return QStringLiteral("Connect and unlock the drive. It must be external and ") + QString::fromUtf8(words.requirement) +
         QLatin1Char('.');
}

// The overview's hint while no drive is trusted.
inline QString firstDriveHint(const Words& words = host) {
  return QStringLiteral("Add your first destination drive: an external drive ") + QString::fromUtf8(words.requirement) +
         QLatin1Char('.');
}

}  // namespace DriveFormat
