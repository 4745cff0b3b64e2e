/*
 * Checks the identity reader against images built in memory, against a fake host folder with
 * device files and links, and against a real image from mkfs.ext4 where that tool is installed.
 * The in-memory cases go straight to fromBlocks through a reader over a string, while the other
 * two go through ofDevice and so also cover opening and reading a file. One UUID is shared by the
 * images and the expected values.
 */
#include "foundation/linux_file_system_id.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>

#include "foundation/linux_host_fixture.h"

namespace {

// The UUID as a superblock stores it, and below it the text the reader must return. The LUKS cases
// write it as lower-case text instead, which also checks the upper-casing.
const std::string uuidBytes("\x0d\x1a\x5c\x2e\x7b\x44\x4f\x1e\x9c\x3a\x2b\x8e\x6f\x1d\x9a\x01", 16);
const std::string uuidText = "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01";

// The first 68 KiB of a device, with the given bytes written at their offsets.
std::string blocks(std::initializer_list<std::pair<std::size_t, std::string>> writes) {
  // The size reaches 4096 bytes past 0x10000, enough for the whole btrfs read. Each write replaces
  // as many bytes as it brings, so the image keeps its length as long as writes stay inside it.
  std::string image(0x11000, '\0');
  for (const auto& [offset, bytes] : writes) image.replace(offset, bytes.size(), bytes);
  return image;
}

// The lambda holds its own copy of the image, so the reader may outlive the argument. The offset
// is checked because substr throws past the end, as the btrfs read at 0x10000 would on the
// 600-byte image.
FileSystemIds::BlockReader readerOf(const std::string& image) {
  return [image](std::uint64_t offset, std::size_t length) {
    return offset >= image.size() ? std::string() : image.substr(offset, length);
  };
}

const std::string fatSignature("\x55\xaa", 2);
const std::string serial("\x4d\x3c\x2b\x1a", 4);  // 0x1A2B3C4D, little-endian

TEST(FileSystemIds, ReadsTheIdentityEachKindWritesInItsFirstBlocks) {
  struct Case {
    std::string what;
    std::string image;
    std::optional<FileSystemId> expected;
  };
  // Bytes not written stay zero, so an absent label or UUID is an all-zero field. The LUKS magic
  // is built with an explicit length because the zero byte before the version number would end a
  // plain literal. The FAT32 image holds a label at 71 that the expected value leaves out, as the
  // reader does not take it.
  std::vector<Case> cases = {
      {"ext4", blocks({{1024 + 56, "\x53\xef"}, {1024 + 104, uuidBytes}, {1024 + 120, "Backup A"}}),
       FileSystemId{"ext", uuidText, "Backup A"}},
      {"ext4 without a label", blocks({{1024 + 56, "\x53\xef"}, {1024 + 104, uuidBytes}}),
       FileSystemId{"ext", uuidText, std::nullopt}},
      {"ext4 with a null UUID", blocks({{1024 + 56, "\x53\xef"}}), std::nullopt},
      {"ext4 with a label that is not UTF-8",
       blocks({{1024 + 56, "\x53\xef"}, {1024 + 104, uuidBytes}, {1024 + 120, "Caf\xe9"}}),
       FileSystemId{"ext", uuidText, std::nullopt}},
      {"btrfs",
       blocks({{0x10000 + 32, uuidBytes}, {0x10000 + 64, "_BHRfS_M"}, {0x10000 + 299, "Pool"}}),
       FileSystemId{"btrfs", uuidText, "Pool"}},
      {"xfs", blocks({{0, "XFSB"}, {32, uuidBytes}, {108, "Media"}}),
       FileSystemId{"xfs", uuidText, "Media"}},
      {"exFAT", blocks({{3, "EXFAT   "}, {100, serial}, {510, fatSignature}}),
       FileSystemId{"exfat", "1A2B-3C4D", std::nullopt}},
      {"FAT32",
       blocks({{3, "mkfs.fat"},
               {67, serial},
               {71, "STICK      "},
               {82, "FAT32   "},
               {510, fatSignature}}),
       FileSystemId{"vfat", "1A2B-3C4D", std::nullopt}},
      {"FAT16", blocks({{39, serial}, {54, "FAT16   "}, {510, fatSignature}}),
       FileSystemId{"vfat", "1A2B-3C4D", std::nullopt}},
      {"LUKS1",
       blocks({{0, std::string("LUKS\xba\xbe\x00\x01", 8)},
               {168, "0d1a5c2e-7b44-4f1e-9c3a-2b8e6f1d9a01"}}),
       FileSystemId{"crypto_LUKS", uuidText, std::nullopt}},
      {"LUKS2 with a label",
       blocks({{0, std::string("LUKS\xba\xbe\x00\x02", 8)},
               {24, "Offsite"},
               {168, "0d1a5c2e-7b44-4f1e-9c3a-2b8e6f1d9a01"}}),
       FileSystemId{"crypto_LUKS", uuidText, "Offsite"}},
      {"LUKS of an unknown version",
       blocks({{0, std::string("LUKS\xba\xbe\x00\x07", 8)}, {168, "0d1a5c2e"}}), std::nullopt},
      // ext4 keeps the first 1024 bytes free: an old boot sector there does not count.
      {"ext4 over an old FAT boot sector",
       blocks({{54, "FAT16   "},
               {39, serial},
               {510, fatSignature},
               {1024 + 56, "\x53\xef"},
               {1024 + 104, uuidBytes}}),
       FileSystemId{"ext", uuidText, std::nullopt}},
      {"a partition table", blocks({{510, fatSignature}, {512, "EFI PART"}}), std::nullopt},
      {"nothing", blocks({}), std::nullopt},
      {"a short device", std::string(600, '\0'), std::nullopt},
  };
  // The case's name is added to a failure, as the loop gives every case the same line.
  for (const auto& c : cases) {
    EXPECT_EQ(FileSystemIds::fromBlocks(readerOf(c.image)), c.expected) << c.what;
  }
}

// Four situations: sdb1 has readable blocks and a link, sdc1 has links but no node, sdd1 has a
// node too short to identify and a label link only, and sde1 has nothing.
TEST(FileSystemIds, ADeviceIsReadWhereItCanBeElseNamedByTheDeviceManagersLinks) {
  LinuxHostFixture host;
  host.file(
      "dev/sdb1",
      blocks({{1024 + 56, "\x53\xef"}, {1024 + 104, uuidBytes}, {1024 + 120, "From Device"}}));
  // This UUID differs from the one in the blocks, so the expected value shows that the blocks win
  // over the link.
  host.uuidLink("11111111-2222-4333-8444-555555555555", "sdb1");
  host.uuidLink("aaaa-bbbb", "sdc1");
  // The doubled backslashes put a literal \x20 and \x2f into the link's name; a slash could not
  // stand in a file name unescaped.
  host.labelLink("My\\x20Stick\\x2fOne", "sdc1");
  // A label without a UUID link is not enough for an identity.
  host.labelLink("Other", "sdd1");
  host.file("dev/sdd1", "too short to hold anything");
  LinuxRoot root(host.root());
  EXPECT_EQ(FileSystemIds::ofDevice(root, "sdb1"), (FileSystemId{"ext", uuidText, "From Device"}));
  EXPECT_EQ(FileSystemIds::ofDevice(root, "sdc1"), (FileSystemId{"", "AAAA-BBBB", "My Stick/One"}));
  EXPECT_EQ(FileSystemIds::ofDevice(root, "sdd1"), std::nullopt);
  EXPECT_EQ(FileSystemIds::ofDevice(root, "sde1"), std::nullopt);
}

// The offsets checked against what the file system's own tool writes.
TEST(FileSystemIds, ReadsAnImageMadeByMkfsExt4) {
  if (access("/sbin/mkfs.ext4", X_OK) != 0) GTEST_SKIP() << "mkfs.ext4 is not installed";
  LinuxHostFixture host;
  host.file("dev/loop9", "");
  // Grows the empty file to 8 MiB (8 << 20 bytes), giving mkfs a size to format.
  ASSERT_EQ(truncate(host.path("dev/loop9").c_str(), 8 << 20), 0);
  auto made =
      runProcess({"/sbin/mkfs.ext4", "-q", "-F", "-U", "0d1a5c2e-7b44-4f1e-9c3a-2b8e6f1d9a01", "-L",
                  "Halvorn", host.path("dev/loop9")});
  ASSERT_EQ(made.status, 0) << made.err;
  // The image is a regular file, which the reader accepts just as it does a block device.
  EXPECT_EQ(FileSystemIds::ofDevice(LinuxRoot(host.root()), "loop9"),
            (FileSystemId{"ext", uuidText, "Halvorn"}));
}

}  // namespace
