#include "foundation/platform/linux/linux_file_system_id.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <type_traits>

#include "foundation/fd.h"
#include "foundation/platform/linux/linux_block_devices.h"
#include "foundation/text.h"

namespace {

struct ProbeDeleter {
  void operator()(blkid_probe probe) const { blkid_free_probe(probe); }
};
using Probe = std::unique_ptr<std::remove_pointer_t<blkid_probe>, ProbeDeleter>;

// A value the probe found; absent when it found none or an empty one.
std::optional<std::string> found(blkid_probe probe, const char* name) {
  const char* value = nullptr;
  std::size_t length = 0;
  if (blkid_probe_lookup_value(probe, name, &value, &length) != 0 || !value) return std::nullopt;
  // The length counts the terminating zero.
  std::string text(value, length > 0 ? length - 1 : 0);
  text = text.substr(0, text.find('\0'));
  if (text.empty()) return std::nullopt;
  return text;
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
  Text::sort(*names);
  for (const auto& name : *names) {
    auto destination = root.linkDestination(folder + "/" + name);
    if (destination && "/" + *destination == node) return unescapeLinkName(name);
  }
  return std::nullopt;
}

}  // namespace

namespace FileSystemIds {

std::optional<FileSystemId> probe(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  // Non-blocking, so that a device node of another kind (a terminal, a
  // pipe) never holds the caller; only block devices and files are probed.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat facts;
  if (!fd || ::fstat(fd.get(), &facts) != 0) return std::nullopt;
  if (!S_ISBLK(facts.st_mode) && !S_ISREG(facts.st_mode)) return std::nullopt;

  Probe probe(blkid_new_probe());
  if (!probe || blkid_probe_set_device(probe.get(), fd.get(), 0, 0) != 0) return std::nullopt;
  blkid_probe_enable_partitions(probe.get(), 0);
  blkid_probe_enable_superblocks(probe.get(), 1);
  blkid_probe_set_superblocks_flags(probe.get(),
                                    BLKID_SUBLKS_UUID | BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE);
  // Safe probing: signatures of two file systems (one left behind by an
  // older format) name neither.
  if (blkid_do_safeprobe(probe.get()) != 0) return std::nullopt;

  const auto uuid = found(probe.get(), "UUID");
  if (!uuid) return std::nullopt;
  auto label = found(probe.get(), "LABEL");
  if (label && !Text::isValidUtf8(*label)) label.reset();
  return FileSystemId{found(probe.get(), "TYPE").value_or(""), Text::upper(*uuid),
                      std::move(label)};
}

std::optional<FileSystemId> ofDevice(const LinuxRoot& root, const std::string& name) {
  std::string node = BlockDevices::nodePath(name);
  if (auto read = probe(root.path(node))) return read;
  auto uuid = linkNaming(root, "dev/disk/by-uuid", node);
  if (!uuid || uuid->empty()) return std::nullopt;
  auto label = linkNaming(root, "dev/disk/by-label", node);
  if (label && (label->empty() || !Text::isValidUtf8(*label))) label.reset();
  return FileSystemId{"", Text::upper(*uuid), std::move(label)};
}

}  // namespace FileSystemIds
