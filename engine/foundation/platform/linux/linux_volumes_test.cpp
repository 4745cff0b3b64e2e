/*
 * Points LinuxVolumes at the root of a fixture host, whose disks, partitions, mappings, UUID links
 * and mount table are written by LinuxHostFixture, and compares whole VolumeInfo values with
 * expected ones. Laptop is the common starting host; a test adds further mounts or devices to it,
 * or starts from an empty fixture when it varies one fact at a time. LinuxVolumes keeps only the
 * root and reads the facts at each question, so the fixture must be complete before the call under
 * test. Mount order matters, since a later row can cover an earlier one and the first row of a
 * file system is the one listed.
 */
#include "foundation/platform/linux/linux_volumes.h"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/platform/linux/linux_host_fixture.h"

namespace {

// Written in upper case, the form in which volumes are reported. The fixture stores several of
// them in lower case, so an equal result also proves the conversion.
const std::string rootUuid = "5B1E2C3D-0000-4000-8000-000000000001";
const std::string backupUuid = "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01";
const std::string openContainerUuid = "AAAAAAAA-1111-4111-8111-000000000002";
const std::string lockedUuid = "BBBBBBBB-2222-4222-8222-000000000003";
const std::string archiveUuid = "CCCCCCCC-3333-4333-8333-000000000004";
const std::string dataUuid = "DDDDDDDD-4444-4444-8444-000000000005";

const std::string usbHub = "pci0000:00/0000:00:14.0/usb2";
// For port 1 the path ends in "usb2/2-1/2-1:1.0/host1/target1:0:0/1:0:0:0". The "2-1" folder in it
// is the one the tests mark with bus() as "usb"; the disk itself lies several levels below that
// mark.
std::string usbPort(int port) {
  std::string n = std::to_string(port);
  return usbHub + "/2-" + n + "/2-" + n + ":1.0/host" + n + "/target" + n + ":0:0/" + n + ":0:0:0";
}
const std::string nvme = "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0";

std::string lower(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for a negative char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A LUKS header as the first blocks of a container.
std::string luksHeader(int version, const std::string& uuid, const std::string& label = "") {
  // Fields left unwritten stay zero. Each replacement below is as long as what it covers, so the
  // size stays 4096 and later offsets do not shift.
  std::string header(4096, '\0');
  // The length is given because the last two bytes of the magic are not text.
  header.replace(0, 6, "LUKS\xba\xbe", 6);
  // The version is a big-endian 16-bit number at offsets 6 and 7; its high byte stays 0.
  header[7] = static_cast<char>(version);
  // Offset 24 holds the label in version 2 only; in version 1 it lies inside the cipher name. The
  // UUID is at 168 in both.
  header.replace(24, label.size(), label);
  header.replace(168, uuid.size(), uuid);
  return header;
}

// A laptop: the system on an encrypted internal NVMe disk, a data partition
// beside it, and four USB drives: an encrypted backup drive, an unencrypted
// stick, a locked LUKS container and a drive mounted read-only.
struct Laptop : LinuxHostFixture {
  Laptop() {
    // Marking PCI folders as well means the NVMe disk is found internal by telling buses apart,
    // not because no bus is known.
    bus("pci0000:00/0000:00:14.0", "pci");
    bus("pci0000:00/0000:00:1d.0/0000:3d:00.0", "pci");
    for (int port : {1, 2, 3, 4}) bus(usbHub + "/2-" + std::to_string(port), "usb");

    disk("nvme0n1", "259:0", nvme);
    partition("nvme0n1", "nvme0n1p2", "259:2");
    partition("nvme0n1", "nvme0n1p3", "259:3");
    // The "CRYPT-LUKS2-" start of the mapping's UUID is what makes dm-0 count as encrypted. The
    // file system lives in the mapping, so its UUID link and its mount name dm-0 and not the
    // partition.
    mapping("dm-0", "254:0", "nvme0n1p2_crypt", "CRYPT-LUKS2-5b1e2c3d00004000-nvme0n1p2_crypt",
            {"nvme0n1p2"});
    uuidLink(lower(rootUuid), "dm-0");
    mount("254:0", "/", "ext4", "/dev/mapper/nvme0n1p2_crypt");
    uuidLink(dataUuid, "nvme0n1p3");
    mount("259:3", "/mnt/data", "ext4", "/dev/nvme0n1p3");
    // Major number 0 belongs to no block device, so this volume has neither a device nor an
    // internal or external disk.
    mount("0:50", "/mnt/scratch", "tmpfs", "tmpfs");

    disk("sdb", "8:16", usbPort(1));
    partition("sdb", "sdb1", "8:17");
    mapping("dm-1", "254:1", "luks-aaaaaaaa", "CRYPT-LUKS2-aaaaaaaa11114111-luks-aaaaaaaa",
            {"sdb1"});
    // This drive answers to two UUIDs: the container's on sdb1 and the file system's on dm-1.
    uuidLink(lower(openContainerUuid), "sdb1");
    uuidLink(lower(backupUuid), "dm-1");
    // The blank is escaped in two ways: "\x20" in udev's link names and "\040" in the mount table.
    // Both must come back as "Backup A".
    labelLink("Backup\\x20A", "dm-1");
    // The last argument holds the file system's own options. Its "remount-ro" must not be mistaken
    // for the option "ro", as the drive is expected to be writable.
    mount("254:1", "/media/me/Backup\\040A", "ext4", "/dev/mapper/luks-aaaaaaaa",
          "rw,nosuid,nodev,relatime", "rw,errors=remount-ro");

    disk("sdc", "8:32", usbPort(2));
    partition("sdc", "sdc1", "8:33");
    uuidLink("1A2B-3C4D", "sdc1");
    mount("8:33", "/media/me/STICK", "vfat", "/dev/sdc1", "rw,nosuid,nodev");

    disk("sdd", "8:48", usbPort(3));
    partition("sdd", "sdd1", "8:49");
    // No UUID link is made for sdd1, so its UUID, its label and the fact that it is a LUKS
    // container can come only from the header read at its device node.
    file("dev/sdd1", luksHeader(2, lower(lockedUuid), "Offsite"));

    disk("sde", "8:64", usbPort(4));
    partition("sde", "sde1", "8:65");
    uuidLink(lower(archiveUuid), "sde1");
    mount("8:65", "/media/me/Archive", "ext4", "/dev/sde1", "ro,nosuid,nodev");
  }
};

// The values go into VolumeInfo by position. A change in the order of its fields must be followed
// here, because swapped flags would still compile.
VolumeInfo volume(std::optional<std::string> uuid, std::optional<std::string> name,
                  std::optional<std::string> mount, std::optional<std::string> device,
                  std::optional<bool> internal, bool encrypted, bool locked, bool writable) {
  return VolumeInfo{uuid, name, mount, device, internal, encrypted, locked, writable};
}

// Encrypted yet not locked: the mounted device is the opened mapping, not the container beneath
// it.
const VolumeInfo backupDrive =
    volume(backupUuid, "Backup A", "/media/me/Backup A", "/dev/dm-1", false, true, false, true);
const VolumeInfo stick =
    volume("1A2B-3C4D", "STICK", "/media/me/STICK", "/dev/sdc1", false, false, false, true);
// No label link exists for sde1, so the name is the last component of the mount point.
const VolumeInfo archive =
    volume(archiveUuid, "Archive", "/media/me/Archive", "/dev/sde1", false, false, false, false);
const VolumeInfo data =
    volume(dataUuid, "data", "/mnt/data", "/dev/nvme0n1p3", true, false, false, true);
// Without a block device the UUID, the device and the internal flag are absent, while the
// encryption flag is plainly false.
const VolumeInfo scratch =
    volume(std::nullopt, "scratch", "/mnt/scratch", std::nullopt, std::nullopt, false, false, true);

TEST(LinuxVolumes, MountedListsTheDriveFoldersInCodePointOrderOfTheirNames) {
  Laptop host;
  LinuxVolumes volumes(host.root());
  // Upper case precedes lower case in code points, hence "STICK" before "data" and "scratch". The
  // system's own mount at "/" lies in no drive folder and is left out.
  EXPECT_EQ(volumes.mounted(),
            (std::vector<VolumeInfo>{archive, backupDrive, stick, data, scratch}));
}

TEST(LinuxVolumes, MountedShowsOneVolumePerMountPointAndNoFolderBindMounts) {
  Laptop host;
  // Mounted over the stick's folder: the later mount covers the earlier.
  host.mount("0:60", "/media/me/STICK", "tmpfs", "tmpfs");
  // A folder of the backup drive bound elsewhere is no volume of its own.
  host.mount("254:1", "/mnt/points", "ext4", "/dev/mapper/luks-aaaaaaaa", "rw", "rw",
             "/Halvorn\\040Backup");
  LinuxVolumes volumes(host.root());
  auto found = volumes.mounted();
  // Still five: the tmpfs takes the stick's place and the bound folder adds nothing, since its
  // root within the file system is not "/".
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(found[2].mount, "/media/me/STICK");
  EXPECT_EQ(found[2].uuid, std::nullopt);
  EXPECT_EQ(found[2].device, std::nullopt);
}

TEST(LinuxVolumes, MountedShowsADriveBoundElsewhereOnceAtItsFirstMount) {
  Laptop host;
  // The whole backup drive bound again in another drive folder, and the data
  // partition (mounted in /mnt) bound into the desktop's folder.
  host.mount("254:1", "/mnt/backup", "ext4", "/dev/mapper/luks-aaaaaaaa");
  // Here the earlier row is the one in /mnt, so table order decides and not the folder. Both mount
  // points end in "data", so only the mount path shows which was kept.
  host.mount("259:3", "/media/me/data", "ext4", "/dev/nvme0n1p3");
  LinuxVolumes volumes(host.root());
  EXPECT_EQ(volumes.mounted(),
            (std::vector<VolumeInfo>{archive, backupDrive, stick, data, scratch}));
}

TEST(LinuxVolumes, InfoFindsAVolumeByUuidInEitherCaseOrByAPathOnIt) {
  Laptop host;
  LinuxVolumes volumes(host.root());
  EXPECT_EQ(volumes.info(backupUuid), backupDrive);
  EXPECT_EQ(volumes.info(lower(backupUuid)), backupDrive);
  EXPECT_EQ(volumes.info("1a2b-3c4d"), stick);
  EXPECT_EQ(volumes.info("/media/me/Backup A"), backupDrive);
  // The answer is the longest mount point above the path, which here beats "/" although both hold
  // it.
  EXPECT_EQ(volumes.info("/media/me/Backup A/Halvorn Backup/Points/../CURRENT.json"), backupDrive);
  EXPECT_EQ(volumes.info("/media/me/Archive"), archive);
  // A longer name that merely starts like a mount point lies on the root volume.
  EXPECT_EQ(volumes.info("/media/me/STICKER"),
            volume(rootUuid, std::nullopt, "/", "/dev/dm-0", true, true, false, true));
}

TEST(LinuxVolumes, InfoOfAnythingElseIsAbsent) {
  Laptop host;
  LinuxVolumes volumes(host.root());
  // The first four are neither absolute paths nor UUID-shaped; "-rf" fails on its "r". The fifth
  // is well formed but belongs to no device. The last two are built with explicit lengths, because
  // a plain literal would end at the zero byte that must get them refused.
  for (const std::string& id : std::vector<std::string>{
           "", "disk4s1", "-rf", "Backup A", "EEEEEEEE-0000-4000-8000-000000000000",
           std::string("/media\0/x", 9), std::string("0D1A\0", 5)}) {
    EXPECT_EQ(volumes.info(id), std::nullopt) << id;
  }
}

TEST(LinuxVolumes, LuksContainersAreEncryptedAndLockedWhileNoMappingHasOpenedThem) {
  Laptop host;
  LinuxVolumes volumes(host.root());
  // The label comes from the header, and writable stays false because nothing is mounted.
  EXPECT_EQ(volumes.info(lockedUuid),
            volume(lockedUuid, "Offsite", std::nullopt, "/dev/sdd1", false, true, true, false));
  // The mapping that holds sdb1 makes the container unlocked. The mount belongs to dm-1, so asking
  // for the container by its own UUID gives no mount, and without a label no name either.
  EXPECT_EQ(volumes.info(openContainerUuid), volume(openContainerUuid, std::nullopt, std::nullopt,
                                                    "/dev/sdb1", false, true, false, false));
  // Not mounted, so not listed.
  for (const auto& listed : volumes.mounted()) EXPECT_NE(listed.device, "/dev/sdd1");
}

TEST(LinuxVolumes, AnUnmountedFileSystemIsKnownByItsUuidWithoutAMount) {
  Laptop host;
  // The suffix keeps this disk's folder apart from sdb's while leaving it beneath the marked port.
  // The false argument says the medium is not removable, so USB alone makes it external.
  host.disk("sdf", "8:80", usbPort(1) + "x", false);
  host.partition("sdf", "sdf1", "8:81");
  host.uuidLink("EEEEEEEE-0000-4000-8000-000000000006", "sdf1");
  host.labelLink("Spare", "sdf1");
  LinuxVolumes volumes(host.root());
  EXPECT_EQ(volumes.info("EEEEEEEE-0000-4000-8000-000000000006"),
            volume("EEEEEEEE-0000-4000-8000-000000000006", "Spare", std::nullopt, "/dev/sdf1",
                   false, false, false, false));
}

TEST(LinuxVolumes, WritableNeedsARewriteMountOfAFileSystemThatIsNotReadOnly) {
  Laptop host;
  // The mount's own options say "rw" but the file system's say "ro", and both must allow writing.
  // STICK is another mount of the same partition and is judged by its own row.
  host.mount("8:33", "/media/me/FROZEN", "vfat", "/dev/sdc1", "rw,nosuid", "ro");
  LinuxVolumes volumes(host.root());
  EXPECT_FALSE(volumes.info("/media/me/FROZEN")->writable);
  EXPECT_FALSE(volumes.info("/media/me/Archive")->writable);
  EXPECT_TRUE(volumes.info("/media/me/STICK")->writable);
}

// How a disk is attached decides whether it is external.
TEST(LinuxVolumes, ExternalDisksAreRemovableOrOnAUsbMmcOrThunderboltPath) {
  struct Case {
    std::string what;
    std::function<void(LinuxHostFixture&)> attach;  // makes disk "sdx" at 8:96
    bool internal;
  };
  const std::string sataPort = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0";
  const std::string cardReader = "pci0000:00/0000:00:1c.0/0000:02:00.0/mmc_host/mmc0/mmc0:aaaa";
  const std::string thunderbolt = "pci0000:00/0000:00:07.0/0000:05:00.0/0000:06:01.0/nvme/nvme1";
  // Each case changes one cause. The first is the counterpart of the second, on the same port
  // without the removable flag. In both Thunderbolt cases the mark sits on a PCI folder above the
  // NVMe disk, so the disk's own folder is not enough to decide. The "removable" text ends in a
  // newline, as sysfs attributes do.
  std::vector<Case> cases = {
      {"SATA disk", [&](auto& h) { h.disk("sdx", "8:96", sataPort); }, true},
      {"removable medium on SATA", [&](auto& h) { h.disk("sdx", "8:96", sataPort, true); }, false},
      {"SD card",
       [&](auto& h) {
         h.bus("pci0000:00/0000:00:1c.0/0000:02:00.0/mmc_host/mmc0/mmc0:aaaa", "mmc");
         h.disk("sdx", "8:96", cardReader);
       },
       false},
      {"disk behind a Thunderbolt port",
       [&](auto& h) {
         h.file("sys/devices/pci0000:00/0000:00:07.0/0000:05:00.0/removable", "removable\n");
         h.disk("sdx", "8:96", thunderbolt);
       },
       false},
      {"Thunderbolt bus",
       [&](auto& h) {
         h.bus("pci0000:00/0000:00:07.0/0000:05:00.0", "thunderbolt");
         h.disk("sdx", "8:96", thunderbolt);
       },
       false},
      {"USB disk",
       [&](auto& h) {
         h.bus(usbHub + "/2-1", "usb");
         h.disk("sdx", "8:96", usbPort(1));
       },
       false},
  };
  for (const auto& c : cases) {
    // A new host for each case keeps one case's bus marks from deciding the next.
    LinuxHostFixture host;
    c.attach(host);
    host.uuidLink(dataUuid, "sdx");
    host.mount("8:96", "/mnt/disk", "ext4", "/dev/sdx");
    LinuxVolumes volumes(host.root());
    auto found = volumes.info("/mnt/disk");
    ASSERT_TRUE(found) << c.what;
    EXPECT_EQ(found->internalDisk, c.internal) << c.what;
  }
}

TEST(LinuxVolumes, EncryptionIsADmCryptMappingAtOrBeneathTheDevice) {
  struct Case {
    std::string dmUuid;
    bool encrypted;
  };
  // The volume is LVM (dm-3) over a mapping (dm-2) over a USB partition.
  std::vector<Case> cases = {
      {"CRYPT-LUKS1-0123456789abcdef-backup", true},
      {"CRYPT-PLAIN-backup", true},
      {"CRYPT-BITLK-0123-backup", true},
      {"CRYPT-VERITY-0123-backup", false},
      {"CRYPT-INTEGRITY-backup", false},
      {"LVM-abcdef", false},
  };
  for (const auto& c : cases) {
    LinuxHostFixture host;
    host.bus(usbHub + "/2-1", "usb");
    host.disk("sdb", "8:16", usbPort(1));
    host.partition("sdb", "sdb1", "8:17");
    host.mapping("dm-2", "254:2", "backup", c.dmUuid, {"sdb1"});
    // The volume's own mapping is plain LVM, so both its encryption and its USB attachment have to
    // be found by walking down through dm-2 to the disk.
    host.mapping("dm-3", "254:3", "vg-backup", "LVM-0123456789", {"dm-2"});
    host.uuidLink(backupUuid, "dm-3");
    host.mount("254:3", "/media/me/Backup", "ext4", "/dev/mapper/vg-backup");
    LinuxVolumes volumes(host.root());
    auto found = volumes.info(backupUuid);
    ASSERT_TRUE(found) << c.dmUuid;
    EXPECT_EQ(found->fileVault, c.encrypted) << c.dmUuid;
    EXPECT_EQ(found->internalDisk, false) << c.dmUuid;
    EXPECT_EQ(found->device, "/dev/dm-3");
  }
}

TEST(LinuxVolumes, AVolumeOverAnInternalAndAnExternalDiskIsInternal) {
  Laptop host;
  // One internal disk beneath the volume is enough, although sdc1 is on USB.
  host.mapping("dm-4", "254:4", "vg-spanned", "LVM-spanned", {"nvme0n1p3", "sdc1"});
  host.mount("254:4", "/mnt/spanned", "ext4", "/dev/mapper/vg-spanned");
  LinuxVolumes volumes(host.root());
  EXPECT_EQ(volumes.info("/mnt/spanned")->internalDisk, true);
}

TEST(LinuxVolumes, AnAnonymousDeviceNumberIsFoundThroughTheMountSource) {
  Laptop host;
  // btrfs shows an anonymous number; its source names the mapping.
  host.mapping("dm-5", "254:5", "luks-btrfs", "CRYPT-LUKS2-feed-luks-btrfs", {"sdc1"});
  // The same UUID is already linked to sde1, so the question below goes by path to be certain of
  // this volume.
  host.uuidLink(archiveUuid, "dm-5");
  host.mount("0:61", "/media/me/Pool", "btrfs", "/dev/mapper/luks-btrfs");
  // A user's own file system may name any device as its source.
  host.mount("0:62", "/media/me/Fake", "fuse.sshfs", "/dev/mapper/luks-btrfs");
  LinuxVolumes volumes(host.root());
  EXPECT_EQ(volumes.info("/media/me/Pool"),
            volume(archiveUuid, "Pool", "/media/me/Pool", "/dev/dm-5", false, true, false, true));
  // Taking the source at its word would give this mount the UUID and encryption of the pool; it is
  // expected to look like a volume without a device.
  EXPECT_EQ(volumes.info("/media/me/Fake"), volume(std::nullopt, "Fake", "/media/me/Fake",
                                                   std::nullopt, std::nullopt, false, false, true));
}

TEST(LinuxVolumes, NothingReadableMeansNothingMounted) {
  TempDir empty;
  LinuxVolumes volumes(empty.path());
  EXPECT_TRUE(volumes.mounted().empty());
  // With no mount table not even "/" has a mount that holds it.
  EXPECT_EQ(volumes.info("/"), std::nullopt);
  EXPECT_EQ(volumes.info(backupUuid), std::nullopt);
}

TEST(LinuxVolumes, UsageIsStatvfsOfThePath) {
  TempDir dir;
  // The default root serves here, as usage asks about the path as given and ignores the root.
  LinuxVolumes volumes;
  auto usage = volumes.usage(dir.path());
  ASSERT_TRUE(usage);
  EXPECT_GT(usage->first, 0);
  EXPECT_GE(usage->first, usage->second);
  EXPECT_EQ(volumes.usage(dir / "missing"), std::nullopt);
}

}  // namespace
