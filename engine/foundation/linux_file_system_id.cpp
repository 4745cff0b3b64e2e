/*
 * Recognises a file system by magic bytes at fixed offsets and turns the UUID or serial number
 * stored near them into text. Bytes come through a reader callback, so the same checks serve an
 * open descriptor or a string in memory. Each format's check gives nothing unless its magic
 * matches and its identifier is usable, which lets fromBlocks try them in turn and stop at the
 * first hit. When the blocks yield nothing, ofDevice searches the links under dev/disk, which
 * supply a UUID and perhaps a label, but no type.
 */
#include "foundation/linux_file_system_id.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <vector>

#include "foundation/fd.h"
#include "foundation/linux_block_devices.h"
#include "foundation/text.h"

namespace {

// The caller checks the size first, as bytes[at + 3] must exist. The cast to unsigned char keeps a
// byte of 0x80 or more from spreading its sign over the higher bits.
std::uint32_t littleEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // The loop variable is unsigned so that c >> 4 stays within 0 to 15; a negative char would index
  // before the table.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// 16 bytes as 8-4-4-4-12 upper-case hexadecimal digits; absent when all zero.
std::optional<std::string> uuidText(std::string_view bytes) {
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; })) return std::nullopt;
  std::string digits = hex(bytes);
  return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" +
         digits.substr(16, 4) + "-" + digits.substr(20);
}

// A FAT or exFAT volume serial number as "XXXX-XXXX".
std::optional<std::string> serialText(std::uint32_t serial) {
  if (serial == 0) return std::nullopt;
  // Room for nine characters and the closing zero.
  char text[10];
  std::snprintf(text, sizeof text, "%04X-%04X", serial >> 16, serial & 0xFFFFu);
  return std::string(text);
}

// A label field: the text up to its first zero byte, trailing blanks
// removed; absent when empty or not UTF-8.
std::optional<std::string> labelText(std::string_view field) {
  // Without a zero byte find gives npos and substr keeps the whole field, so a label that fills
  // its field is not cut.
  std::string label(field.substr(0, field.find('\0')));
  while (!label.empty() && label.back() == ' ') label.pop_back();
  if (label.empty() || !Text::isValidUtf8(label)) return std::nullopt;
  return label;
}

// A matched format without a UUID ends here as no identity, which keeps FileSystemId::uuid from
// being empty; fromBlocks then goes on to the next format.
std::optional<FileSystemId> identity(std::string type, std::optional<std::string> uuid,
                                     std::optional<std::string> label) {
  if (!uuid || uuid->empty()) return std::nullopt;
  return FileSystemId{std::move(type), std::move(*uuid), std::move(label)};
}

std::optional<FileSystemId> luks(std::string_view header) {
  // 208 is the end of the UUID field (168 + 40), so the reads below stay inside the header.
  if (header.size() < 208 || header.substr(0, 6) != std::string_view("LUKS\xba\xbe", 6)) {
    return std::nullopt;
  }
  // The version is stored high byte first: 00 02 is 2.
  int version =
      (static_cast<unsigned char>(header[6]) << 8) | static_cast<unsigned char>(header[7]);
  if (version != 1 && version != 2) return std::nullopt;
  std::string uuid(header.substr(168, 40));
  uuid = uuid.substr(0, uuid.find('\0'));
  if (!Text::isAscii(uuid)) return std::nullopt;
  // The UUID is stored as text here, not as raw bytes, so upper-casing brings it to the form
  // uuidText gives. Version 1 keeps cipher details where version 2 has its label, so no label is
  // read from it.
  return identity("crypto_LUKS", Text::upper(uuid),
                  version == 2 ? labelText(header.substr(24, 48)) : std::nullopt);
}

std::optional<FileSystemId> ext(std::string_view superblock) {
  // Offsets count from the superblock, which fromBlocks cuts out at byte 1024 of the device. 136
  // is the end of the label field (120 + 16).
  if (superblock.size() < 136 || superblock[56] != '\x53' || superblock[57] != '\xef') {
    return std::nullopt;
  }
  return identity("ext", uuidText(superblock.substr(104, 16)),
                  labelText(superblock.substr(120, 16)));
}

std::optional<FileSystemId> btrfs(std::string_view superblock) {
  if (superblock.size() < 555 || superblock.substr(64, 8) != "_BHRfS_M") return std::nullopt;
  return identity("btrfs", uuidText(superblock.substr(32, 16)),
                  labelText(superblock.substr(299, 256)));
}

std::optional<FileSystemId> xfs(std::string_view superblock) {
  if (superblock.size() < 120 || superblock.substr(0, 4) != "XFSB") return std::nullopt;
  return identity("xfs", uuidText(superblock.substr(32, 16)),
                  labelText(superblock.substr(108, 12)));
}

// exFAT and FAT keep their label among the root folder's entries, which this
// reader does not walk; their volumes are named after the mount point.
std::optional<FileSystemId> exfat(std::string_view bootSector) {
  if (bootSector.size() < 512 || bootSector.substr(3, 8) != "EXFAT   ") return std::nullopt;
  return identity("exfat", serialText(littleEndian32(bootSector, 100)), std::nullopt);
}

std::optional<FileSystemId> fat(std::string_view bootSector) {
  // A partition table's sector ends in 55 aa too, so the signature alone proves nothing; the kind
  // text below decides.
  if (bootSector.size() < 512 || bootSector[510] != '\x55' || bootSector[511] != '\xaa') {
    return std::nullopt;
  }
  // FAT32 has a longer parameter block than FAT12 and FAT16, so its serial and kind text lie
  // further on: 67 and 82 instead of 39 and 54.
  if (bootSector.substr(82, 5) == "FAT32") {
    return identity("vfat", serialText(littleEndian32(bootSector, 67)), std::nullopt);
  }
  std::string_view kind = bootSector.substr(54, 5);
  if (kind == "FAT12" || kind == "FAT16") {
    return identity("vfat", serialText(littleEndian32(bootSector, 39)), std::nullopt);
  }
  return std::nullopt;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes the device manager's "\xHH" escapes in link names.
std::string unescapeLinkName(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Both digits must be present and valid, otherwise the backslash is copied as it stands.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        hexValue(name[i + 2]) >= 0 && hexValue(name[i + 3]) >= 0) {
      out += static_cast<char>(hexValue(name[i + 2]) * 16 + hexValue(name[i + 3]));
      i += 3;
    } else {
      out += name[i];
    }
  }
  return out;
}

// The name (unescaped) of the first link in a /dev/disk folder that points at the node.
std::optional<std::string> linkNaming(const LinuxRoot& root, const std::string& folder,
                                      const std::string& node) {
  auto names = root.names(folder);
  if (!names) return std::nullopt;
  // Sorted, so that the same link wins on every run when several point at the node.
  Text::sort(*names);
  for (const auto& name : *names) {
    auto destination = root.linkDestination(folder + "/" + name);
    if (destination && "/" + *destination == node) return unescapeLinkName(name);
  }
  return std::nullopt;
}

// The first blocks of a device node or image file under the root.
std::optional<FileSystemId> fromNode(const LinuxRoot& root, const std::string& node) {
  std::string path = root.path(node);
  // c_str() would end at an embedded zero and open another, shorter path.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  // O_NONBLOCK keeps the open from hanging on a FIFO. The kind is then checked on the open
  // descriptor, so it is that of the very file being read.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat facts;
  if (!fd || ::fstat(fd.get(), &facts) != 0) return std::nullopt;
  if (!S_ISBLK(facts.st_mode) && !S_ISREG(facts.st_mode)) return std::nullopt;
  return FileSystemIds::fromBlocks([&](std::uint64_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    std::size_t got = 0;
    // One pread may return less than asked for. The end of the device or an error leaves a short
    // string, which the formats' size checks turn down.
    while (got < length) {
      ssize_t n =
          ::pread(fd.get(), bytes.data() + got, length - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  });
}

}  // namespace

namespace FileSystemIds {

std::optional<FileSystemId> fromBlocks(const BlockReader& read) {
  std::string start = read(0, 4096);
  if (auto found = luks(start)) return found;
  // Cutting at 1024 would throw on a shorter start, so a 600-byte device skips this check.
  if (start.size() >= 2048) {
    if (auto found = ext(std::string_view(start).substr(1024))) return found;
  }
  // This superblock lies 64 KiB in, beyond the first read, so it needs a second one.
  if (auto found = btrfs(read(0x10000, 4096))) return found;
  if (auto found = xfs(start)) return found;
  if (auto found = exfat(start)) return found;
  return fat(start);
}

std::optional<FileSystemId> ofDevice(const LinuxRoot& root, const std::string& name) {
  std::string node = BlockDevices::nodePath(name);
  if (auto found = fromNode(root, node)) return found;
  auto uuid = linkNaming(root, "dev/disk/by-uuid", node);
  if (!uuid || uuid->empty()) return std::nullopt;
  auto label = linkNaming(root, "dev/disk/by-label", node);
  // An unusable label is dropped without giving up the UUID.
  if (label && (label->empty() || !Text::isValidUtf8(*label))) label.reset();
  return FileSystemId{"", Text::upper(*uuid), std::move(label)};
}

}  // namespace FileSystemIds
