#include "foundation/platform/linux/linux_file_system_id.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/platform/linux/linux_host_fixture.h"

namespace {

const std::string uuid = "0d1a5c2e-7b44-4f1e-9c3a-2b8e6f1d9a01";
const std::string uuidText = "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01";

// Where the file system tools are; the tests run them on regular files,
// which needs neither a mount nor a device.
const Environment toolPath = {{"PATH", "/usr/sbin:/sbin:/usr/bin:/bin"}};

bool installed(const std::string& tool) {
  return runProcess({"/bin/sh", "-c", "command -v " + tool}, toolPath).status == 0;
}

// An image file of size bytes (sparse) under the fixture's dev folder, made
// by script with the image's path as $1; the script's failure fails the test.
void makeImage(LinuxHostFixture& host, const std::string& node, std::size_t size,
               const std::string& script) {
  const std::string path = host.path("dev/" + node);
  host.file("dev/" + node, "");
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
  if (script.empty()) return;
  const auto made = runProcess({"/bin/sh", "-c", "set -e; " + script, "sh", path}, toolPath);
  ASSERT_EQ(made.status, 0) << script << "\n" << made.err;
}

constexpr std::size_t MiB = 1 << 20;

// Each kind as its own tool writes it: the facts of a volume are what
// libblkid reads, UUIDs in upper case, labels only when they are UTF-8.
TEST(FileSystemIds, ReadsTheIdentityEachKindsOwnToolWrites) {
  struct Case {
    std::string what;
    std::string tool;  // that must be installed
    std::size_t size;
    std::string script;
    std::optional<FileSystemId> expected;
  };
  const std::string luksFormat =
      "printf pw | cryptsetup luksFormat -q --pbkdf pbkdf2 --pbkdf-force-iterations 1000 "
      "--key-file - --uuid " +
      uuid + " ";
  const std::vector<Case> cases = {
      {"ext4", "mkfs.ext4", 8 * MiB, "mkfs.ext4 -q -F -U " + uuid + " -L 'Backup A' \"$1\"",
       FileSystemId{"ext4", uuidText, "Backup A"}},
      {"ext4 without a label", "mkfs.ext4", 8 * MiB, "mkfs.ext4 -q -F -U " + uuid + " \"$1\"",
       FileSystemId{"ext4", uuidText, std::nullopt}},
      {"ext4 with a null UUID", "mkfs.ext4", 8 * MiB, "mkfs.ext4 -q -F -U clear \"$1\"",
       std::nullopt},
      {"ext4 with a label that is not UTF-8", "tune2fs", 8 * MiB,
       "mkfs.ext4 -q -F -U " + uuid + " \"$1\"; tune2fs -L \"$(printf 'Caf\\351')\" \"$1\"",
       FileSystemId{"ext4", uuidText, std::nullopt}},
      // A new format over an old one is the new one.
      {"ext4 over FAT", "mkfs.vfat", 20 * MiB,
       "mkfs.vfat -F 16 \"$1\" >/dev/null; mkfs.ext4 -q -F -U " + uuid + " \"$1\"",
       FileSystemId{"ext4", uuidText, std::nullopt}},
      {"btrfs", "mkfs.btrfs", 120 * MiB,
       "mkfs.btrfs -q -f -U " + uuid + " -L Pool \"$1\" >/dev/null 2>&1",
       FileSystemId{"btrfs", uuidText, "Pool"}},
      {"xfs", "mkfs.xfs", 300 * MiB, "mkfs.xfs -q -f -m uuid=" + uuid + " -L Media \"$1\"",
       FileSystemId{"xfs", uuidText, "Media"}},
      {"exFAT", "tune.exfat", 8 * MiB,
       "mkfs.exfat -L Card \"$1\" >/dev/null; tune.exfat -I 0x1A2B3C4D \"$1\" >/dev/null",
       FileSystemId{"exfat", "1A2B-3C4D", "Card"}},
      {"FAT32", "mkfs.vfat", 40 * MiB, "mkfs.vfat -F 32 -i 1a2b3c4d -n STICK \"$1\" >/dev/null",
       FileSystemId{"vfat", "1A2B-3C4D", "STICK"}},
      {"FAT16", "mkfs.vfat", 20 * MiB, "mkfs.vfat -F 16 -i 1a2b3c4d \"$1\" >/dev/null",
       FileSystemId{"vfat", "1A2B-3C4D", std::nullopt}},
      {"LUKS1", "cryptsetup", 20 * MiB, luksFormat + "--type luks1 \"$1\"",
       FileSystemId{"crypto_LUKS", uuidText, std::nullopt}},
      {"LUKS2 with a label", "cryptsetup", 20 * MiB,
       luksFormat + "--type luks2 --label Offsite \"$1\"",
       FileSystemId{"crypto_LUKS", uuidText, "Offsite"}},
      // A LUKS header of a version no tool writes names no UUID.
      {"LUKS of an unknown version", "printf", 1 * MiB,
       "printf 'LUKS\\272\\276\\000\\007' | dd of=\"$1\" conv=notrunc status=none; "
       "printf '" +
           uuid + "' | dd of=\"$1\" bs=1 seek=168 conv=notrunc status=none",
       std::nullopt},
      {"nothing", "printf", 1 * MiB, "", std::nullopt},
      {"a short device", "printf", 600, "", std::nullopt},
  };
  std::vector<std::string> missing;
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!installed(c.tool)) {
      missing.push_back(c.tool);
      continue;
    }
    LinuxHostFixture host;
    const std::string node = "loop" + std::to_string(index++);
    makeImage(host, node, c.size, c.script);
    EXPECT_EQ(FileSystemIds::ofDevice(LinuxRoot(host.root()), node), c.expected);
  }
  if (!missing.empty()) {
    std::string names;
    for (const auto& tool : missing) names += " " + tool;
    GTEST_SKIP() << "cases left out, their tool is not installed:" << names;
  }
}

TEST(FileSystemIds, ADeviceIsReadWhereItCanBeElseNamedByTheDeviceManagersLinks) {
  LinuxHostFixture host;
  makeImage(host, "sdb1", 8 * MiB, "mkfs.ext4 -q -F -U " + uuid + " -L 'From Device' \"$1\"");
  host.uuidLink("11111111-2222-4333-8444-555555555555", "sdb1");
  host.uuidLink("aaaa-bbbb", "sdc1");
  host.labelLink("My\\x20Stick\\x2fOne", "sdc1");
  host.labelLink("Other", "sdd1");
  host.file("dev/sdd1", "too short to hold anything");
  LinuxRoot root(host.root());
  EXPECT_EQ(FileSystemIds::ofDevice(root, "sdb1"), (FileSystemId{"ext4", uuidText, "From Device"}));
  EXPECT_EQ(FileSystemIds::ofDevice(root, "sdc1"), (FileSystemId{"", "AAAA-BBBB", "My Stick/One"}));
  EXPECT_EQ(FileSystemIds::ofDevice(root, "sdd1"), std::nullopt);
  EXPECT_EQ(FileSystemIds::ofDevice(root, "sde1"), std::nullopt);
}

}  // namespace
