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
};

inline constexpr Words onMac{"APFS encrypted", "formatted as APFS (Encrypted)"};
inline constexpr Words onLinux{"dm-crypt encrypted", "encrypted with dm-crypt (for example LUKS)"};

#if defined(__APPLE__)
inline constexpr const Words& host = onMac;
#else
inline constexpr const Words& host = onLinux;
#endif

// The overview's hint while no drive is trusted.
inline QString firstDriveHint(const Words& words = host) {
  return QStringLiteral("Add your first destination drive: an external drive ") + QString::fromUtf8(words.requirement) +
         QLatin1Char('.');
}

}  // namespace DriveFormat
