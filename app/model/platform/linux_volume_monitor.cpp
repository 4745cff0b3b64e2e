/*
 * Keeps the last known list of volumes and reports how it differs from a fresh reading whenever
 * the kernel flags a change. Queries re-read the table on each call and do not touch that list, so
 * they can be ahead of the signals. UUID lookups share a cache that rescan() empties.
 */
#include "platform/linux_volume_monitor.h"

#include "platform/posix_files.h"
#include "platform/volume_order.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 largestTable = 64 << 20;

}  // namespace

// ids_ is built from root_, so root_ must stay declared before it.
LinuxVolumeMonitor::LinuxVolumeMonitor(QString root, QObject* parent)
    : VolumeMonitor(parent), root_(std::move(root)), ids_(root_) {
  if (!root_.endsWith('/')) root_ += '/';
  // Volumes already mounted become the starting point and cause no signals.
  known_ = volumesOf(readTable());
  const QByteArray table = QFile::encodeName(root_ + QStringLiteral("proc/self/mountinfo"));
  descriptor_ = ::open(table.constData(), O_RDONLY | O_CLOEXEC);
  // If the table cannot be opened there is no notifier, and the signals come only from direct
  // calls to rescan().
  if (descriptor_ >= 0) {
    notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Exception);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &LinuxVolumeMonitor::rescan);
  }
}

LinuxVolumeMonitor::~LinuxVolumeMonitor() {
  // The notifier must go before the descriptor it watches is closed.
  notifier_.reset();
  if (descriptor_ >= 0) ::close(descriptor_);
}

QList<MountRecord> LinuxVolumeMonitor::readTable() const {
  const auto text =
      PosixFiles::readRegular(root_ + QStringLiteral("proc/self/mountinfo"), largestTable);
  return text ? MountTable::parse(*text) : QList<MountRecord>{};
}

QList<MountRecord> LinuxVolumeMonitor::volumesOf(const QList<MountRecord>& table) const {
  // Whatever is mounted later at a point covers what was there before.
  QList<MountRecord> shown;
  for (const MountRecord& mount : table) {
    shown.removeIf(
        [&](const MountRecord& earlier) { return earlier.mountPoint == mount.mountPoint; });
    shown.append(mount);
  }
  // Filtering has to follow the covering pass: a tmpfs mounted over a disk at /mnt first removes
  // the disk's record and is then dropped itself, so the hidden disk is not listed.
  shown.removeIf([&](const MountRecord& mount) {
    return mount.root != QStringLiteral("/") || !ids_.deviceOf(mount);
  });
  std::stable_sort(shown.begin(), shown.end(), [](const MountRecord& a, const MountRecord& b) {
    return VolumeOrder::byNameThenPath(a.mountPoint, b.mountPoint);
  });
  return shown;
}

std::optional<QString> LinuxVolumeMonitor::uuidOfMount(const MountRecord& mount) const {
  const QByteArray key = mount.id + ' ' + mount.device + ' ' + QFile::encodeName(mount.source);
  const auto cached = uuids_.constFind(key);
  // A failed lookup is cached as an empty optional, so it is not repeated until the next rescan.
  if (cached != uuids_.constEnd()) return *cached;
  std::optional<QString> found;
  if (const auto device = ids_.deviceOf(mount)) found = ids_.uuidOf(*device);
  uuids_.insert(key, found);
  return found;
}

QList<MountedVolume> LinuxVolumeMonitor::mountedVolumes() const {
  QList<MountedVolume> volumes;
  for (const MountRecord& mount : volumesOf(readTable())) {
    volumes.append({mount.mountPoint, uuidOfMount(mount).value_or(QString())});
  }
  return volumes;
}

std::optional<QString> LinuxVolumeMonitor::uuid(const QString& mountPath) const {
  // Searches the whole table rather than the listed volumes, so a path on a bind mount of a
  // subfolder can get a UUID too.
  const QList<MountRecord> table = readTable();
  const MountRecord* mount = MountTable::holding(table, mountPath);
  if (!mount) return std::nullopt;
  return uuidOfMount(*mount);
}

void LinuxVolumeMonitor::rescan() {
  const QList<MountRecord> now = volumesOf(readTable());
  uuids_.clear();
  const auto sameMount = [](const MountRecord& a, const MountRecord& b) {
    return a.id == b.id && a.mountPoint == b.mountPoint;
  };
  // known_ is replaced before any signal goes out, so a slot that calls rescan() compares against
  // the new list.
  const QList<MountRecord> before = std::exchange(known_, now);
  for (const MountRecord& old : before) {
    if (std::none_of(now.begin(), now.end(),
                     [&](const MountRecord& m) { return sameMount(m, old); })) {
      emit unmounted(old.mountPoint);
    }
  }
  for (const MountRecord& mount : now) {
    if (std::none_of(before.begin(), before.end(),
                     [&](const MountRecord& m) { return sameMount(m, mount); })) {
      emit mounted(mount.mountPoint);
    }
  }
}
