/*
 * Leads from a mount record to a block device's kernel name, and from that name to a UUID. Every
 * path is built under root_, and links are read one hop at a time and resolved as text, so that an
 * absolute target stays under that root instead of reaching the host's own tree. The UUID comes
 * from probing the node first and from the by-uuid links second.
 */
#include "platform/linux_volume_ids.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <blkid/blkid.h>
#include <memory>
#include <unistd.h>

namespace {

// Device links are a few hops deep; more (or a loop) is not followed.
constexpr int maximumHops = 16;

// Keeps a name to a single path component, so that joining it to a folder cannot lead out of that
// folder.
bool isKernelName(const QString& name) {
  return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
         !name.contains('/') && !name.contains(QChar(0));
}

// "/dev/" + name, with "!" (a "/" in a kernel name) written as "/".
QString nodePath(const QString& name) {
  QString path = QStringLiteral("/dev/") + name;
  path.replace('!', '/');
  return path;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes the device manager's "\xHH" escapes in link names.
QByteArray unescapeLinkName(const QByteArray& name) {
  QByteArray out;
  for (qsizetype i = 0; i < name.size(); ++i) {
    // The name "My\x20Disk" becomes "My Disk": 2 * 16 + 0 = 32. An incomplete escape is copied
    // unchanged.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        hexValue(name[i + 2]) >= 0 && hexValue(name[i + 3]) >= 0) {
      out += char(hexValue(name[i + 2]) * 16 + hexValue(name[i + 3]));
      i += 3;
    } else {
      out += name[i];
    }
  }
  return out;
}

struct ProbeDeleter {
  void operator()(blkid_probe probe) const { blkid_free_probe(probe); }
};

// The file system's UUID as libblkid reads it from the node (a device, or an
// image file in a fixture tree).
std::optional<QString> probedUuid(const QString& node) {
  const QByteArray path = QFile::encodeName(node);
  std::unique_ptr<std::remove_pointer_t<blkid_probe>, ProbeDeleter> probe(
      blkid_new_probe_from_filename(path.constData()));
  if (!probe) return std::nullopt;
  blkid_probe_enable_superblocks(probe.get(), 1);
  blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE);
  // Only a superblock's UUID counts here, so partition tables are left out of the probing.
  blkid_probe_enable_partitions(probe.get(), 0);
  // Zero means one clear result; finding nothing, finding conflicting signatures and failing to
  // read all end without a UUID.
  if (blkid_do_safeprobe(probe.get()) != 0) return std::nullopt;
  const char* value = nullptr;
  size_t length = 0;
  if (blkid_probe_lookup_value(probe.get(), "UUID", &value, &length) != 0 || !value) {
    return std::nullopt;
  }
  // The value belongs to the probe, so it is copied before the probe is freed on return.
  const QString uuid = QString::fromUtf8(value).toUpper();
  return uuid.isEmpty() ? std::nullopt : std::optional<QString>(uuid);
}

}  // namespace

LinuxVolumeIds::LinuxVolumeIds(QString root) : root_(std::move(root)) {
  if (!root_.endsWith('/')) root_ += '/';
}

std::optional<QString> LinuxVolumeIds::linkDestination(const QString& relative) const {
  const QByteArray link = QFile::encodeName(root_ + relative);
  char stored[4096];
  const ssize_t length = ::readlink(link.constData(), stored, sizeof stored);
  // readlink cuts a long target without an error, so a completely filled buffer may hold only part
  // of it and is refused.
  if (length <= 0 || size_t(length) >= sizeof stored) return std::nullopt;
  const QString target = QFile::decodeName(QByteArray(stored, length));
  // For "dev/mapper/luks-a" with target "../dm-0" the joined path is "/dev/mapper/../dm-0", which
  // cleans to "/dev/dm-0" and is returned as "dev/dm-0".
  const QString joined = target.startsWith('/')
                             ? target
                             : QStringLiteral("/") + QFileInfo(relative).path() + '/' + target;
  const QString clean = QDir::cleanPath(joined);
  if (!clean.startsWith('/') || clean.startsWith(QStringLiteral("/.."))) return std::nullopt;
  return clean.mid(1);
}

bool LinuxVolumeIds::exists(const QString& device) const {
  return isKernelName(device) && QFileInfo::exists(root_ + QStringLiteral("sys/class/block/") +
                                                   device + QStringLiteral("/dev"));
}

std::optional<QString> LinuxVolumeIds::deviceOf(const MountRecord& mount) const {
  const QString number = QString::fromLatin1(mount.device);
  if (!number.isEmpty() && !number.contains('/')) {
    // The link's last component is the kernel name: a link at 8:17 that ends in ".../sdb/sdb1"
    // gives "sdb1".
    if (const auto folder = linkDestination(QStringLiteral("sys/dev/block/") + number)) {
      const QString name = QFileInfo(*folder).fileName();
      if (exists(name)) return name;
    }
  }
  if (mount.type != QStringLiteral("btrfs")) return std::nullopt;
  // Device manager links ("/dev/mapper/luks-…" to "../dm-0") lead to the node.
  QString path = mount.source;
  // Ends normally when the path is no longer a link, since linkDestination then returns nothing.
  for (int hop = 0; hop < maximumHops && path.startsWith('/'); ++hop) {
    const auto destination = linkDestination(path.mid(1));
    if (!destination) break;
    path = QStringLiteral("/") + *destination;
  }
  if (!path.startsWith(QStringLiteral("/dev/")) || path.size() <= 5) return std::nullopt;
  QString name = path.mid(5);
  // The reverse of nodePath: "/dev/cciss/c0d0" gives "cciss!c0d0", the form used under
  // sys/class/block.
  name.replace('/', '!');
  return exists(name) ? std::optional<QString>(name) : std::nullopt;
}

std::optional<QString> LinuxVolumeIds::uuidOf(const QString& device) const {
  if (!isKernelName(device)) return std::nullopt;
  const QString node = nodePath(device);
  // Any probe without a UUID falls through to the links, not just one on an unreadable node.
  if (auto probed = probedUuid(root_ + node.mid(1))) return probed;
  const QString folder = QStringLiteral("dev/disk/by-uuid");
  QStringList names =
      QDir(root_ + folder)
          .entryList(QDir::System | QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  // When several links lead to the node, the first in sorted order wins, which keeps the answer
  // stable.
  names.sort();
  for (const QString& name : names) {
    const auto destination = linkDestination(folder + '/' + name);
    if (!destination || QStringLiteral("/") + *destination != node) continue;
    const QString uuid = QString::fromUtf8(unescapeLinkName(QFile::encodeName(name))).toUpper();
    if (!uuid.isEmpty()) return uuid;
  }
  return std::nullopt;
}
