// PlatformWords: the views' texts that name something of the platform, the
// encrypted drive it trusts, its file manager, where Git comes from, where the
// app's icon sits, in the words of the platform the app runs on. macOS trusts
// APFS (Encrypted) volumes; Linux trusts volumes on a dm-crypt mapping
// (usually LUKS), the check the engine's Linux platform makes.
#pragma once

#include <QString>

namespace PlatformWords {

struct Words {
  // After a trusted drive's volume name: "Volume Office · APFS encrypted".
  const char* encrypted;
  // What a drive must be, after "external and" / "an external drive".
  const char* requirement;
  // How to make such a drive, for the setup assistant.
  const char* formatHelp;
  // The details of the folder and disk-image source types.
  const char* folderDetail;
  const char* imageDetail;
  // The notes below a chosen folder (also a Git mirrors folder) and disk image.
  const char* folderNote;
  const char* imageNote;
  // The setup assistant's note under the kinds of source.
  const char* ownDiskNote;
  // After "A folder of mirrored repositories." while Git is missing.
  const char* needsGit;
  // The detail of the "Eject the drive after each backup" switch.
  const char* ejectDetail;
  // The recovery points page while no drive is connected.
  const char* rememberedRuns;
  // A recovery point without a manifest.
  const char* olderPoint;
  // The detail of the automation setting "Back up when a trusted drive is
  // connected": what watches for the drives.
  const char* automaticDetail;
  // The automation settings' note on closing the window.
  const char* closingNote;
  // The security settings' note on what the app sends.
  const char* privacyNote;
};

inline constexpr Words onMac{
    .encrypted = "APFS encrypted",
    .requirement = "formatted as APFS (Encrypted)",
    .formatHelp = "Disk Utility can format one. Formatting erases the drive.",
    .folderDetail = "Any folder on this Mac. Every file is checked.",
    .imageDetail = "An encrypted .dmg, copied byte for byte.",
    .folderNote =
        "Must be on this Mac's encrypted disk. Folders on external drives aren't supported yet.",
    .imageNote = "Must be on this Mac's encrypted disk. Close (eject) the image before backing up.",
    .ownDiskNote =
        "Everything you add must be on this Mac's own encrypted disk. Folders on other external "
        "drives "
        "aren't supported yet.",
    .needsGit = "Needs Apple's developer tools.",
    .ejectDetail = "Keeps it offline and safe from anything that goes wrong on this Mac.",
    .rememberedRuns = "Below are the recent backups this Mac remembers.",
    .olderPoint =
        "This is an older recovery point from before 2.3. It's kept as it is; open it in Finder to "
        "look "
        "inside.",
    .automaticDetail = "The background helper watches for your drives.",
    .closingNote =
        "Closing the window never stops a backup. The menu bar icon stays available, and the "
        "background "
        "helper opens Halvorn Backup when a trusted drive is connected.",
    .privacyNote =
        "Halvorn Backup stores no passwords and sends nothing anywhere, except fetching your Git "
        "mirrors "
        "from GitHub with your existing login.",
};
inline constexpr Words onLinux{
    .encrypted = "dm-crypt encrypted",
    .requirement = "encrypted with dm-crypt (for example LUKS)",
    .formatHelp =
        "A disk tool such as GNOME Disks can format one with LUKS encryption. Formatting erases "
        "the drive.",
    .folderDetail = "Any folder on this computer. Every file is checked.",
    .imageDetail = "An encrypted disk image, copied byte for byte.",
    .folderNote =
        "Must be on this computer's encrypted disk. Folders on external drives aren't supported "
        "yet.",
    .imageNote =
        "Must be on this computer's encrypted disk. Close (unmount) the image before backing up.",
    .ownDiskNote =
        "Everything you add must be on this computer's own encrypted disk. Folders on other "
        "external "
        "drives aren't supported yet.",
    .needsGit = "Needs Git.",
    .ejectDetail = "Keeps it offline and safe from anything that goes wrong on this computer.",
    .rememberedRuns = "Below are the recent backups this computer remembers.",
    .olderPoint =
        "This is an older recovery point from before 2.3. It's kept as it is; open it in the file "
        "manager "
        "to look inside.",
    .automaticDetail = "Halvorn Backup opens at login and watches for your drives while it runs.",
    .closingNote =
        "Closing the window never stops a backup. While the status icon shows, Halvorn Backup "
        "keeps "
        "running there and watches for your drives; without one, closing the window quits it, and "
        "it "
        "opens again at your next login when automatic backups are on.",
    .privacyNote =
        "Halvorn Backup stores no passwords and sends nothing anywhere, except fetching your Git "
        "mirrors "
        "from each mirror's origin with your existing login.",
};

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
  return QStringLiteral("Connect and unlock the drive. It must be external and ") +
         QString::fromUtf8(words.requirement) + QLatin1Char('.');
}

// The overview's hint while no drive is trusted.
inline QString firstDriveHint(const Words& words = host) {
  return QStringLiteral("Add your first destination drive: an external drive ") +
         QString::fromUtf8(words.requirement) + QLatin1Char('.');
}

}  // namespace PlatformWords
