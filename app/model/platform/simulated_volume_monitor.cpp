/*
 * Turns a JSON file into a list of mounted volumes and signals when that list changes. Every query
 * reads the file and checks the folders again, so answers do not depend on the last signal.
 * Watcher events and the timer all lead to rescan, which renews the watches, takes a new reading
 * and compares it with known_, the only reading kept between calls.
 */
#include "platform/simulated_volume_monitor.h"

#include "path_rules.h"
#include "platform/posix_files.h"
#include "platform/volume_order.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// 16 MiB; a larger file is refused by readRegular and so lists no volumes.
constexpr qint64 largestFile = 16 << 20;

// Every volume of the file with a mount folder, in file order; empty when the
// file cannot be used.
QList<MountedVolume> volumesOfFile(const QString& file) {
  const auto bytes = PosixFiles::readRegular(file, largestFile);
  if (!bytes) return {};
  const QJsonDocument document = QJsonDocument::fromJson(*bytes);
  const QJsonValue list = document.object().value(QStringLiteral("volumes"));
  if (!document.isObject() || !list.isArray()) return {};
  QList<MountedVolume> volumes;
  for (const QJsonValue& entry : list.toArray()) {
    // One malformed entry empties the whole list, not just its own place in it.
    if (!entry.isObject()) return {};
    const QJsonValue uuid = entry.toObject().value(QStringLiteral("uuid"));
    const QJsonValue mount = entry.toObject().value(QStringLiteral("mount"));
    // A missing or null value is allowed: without "mount" the entry is skipped below, without
    // "uuid" the volume is listed with an empty one.
    const auto leftOut = [](const QJsonValue& v) { return v.isUndefined() || v.isNull(); };
    if ((!leftOut(uuid) && !uuid.isString()) || (!leftOut(mount) && !mount.isString())) return {};
    QString folder = mount.toString();
    // Checked before trailing slashes are cut, which turns "/mnt/a//" into "/mnt/a" but leaves "/"
    // whole.
    if (!leftOut(mount) && (!folder.startsWith('/') || folder.contains(QChar(0)))) return {};
    while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
    if (!folder.isEmpty()) volumes.append({folder, uuid.toString()});
  }
  return volumes;
}

QString resolved(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  // canonicalFilePath is empty for a path that does not exist, so such a path is compared as
  // given.
  return canonical.isEmpty() ? path : canonical;
}

}  // namespace

SimulatedVolumeMonitor::SimulatedVolumeMonitor(QString file, QObject* parent)
    : VolumeMonitor(parent), file_(std::move(file)) {
  // Taken before any rescan can run, so volumes already present at construction are not announced
  // as mounted.
  known_ = mountedVolumes();
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &SimulatedVolumeMonitor::rescan);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &SimulatedVolumeMonitor::rescan);
  connect(&poll_, &QTimer::timeout, this, &SimulatedVolumeMonitor::rescan);
  poll_.start(1000);
  watch();
}

QList<MountedVolume> SimulatedVolumeMonitor::mountedVolumes() const {
  QList<MountedVolume> mounted = volumesOfFile(file_);
  mounted.removeIf([](const MountedVolume& v) { return !QFileInfo(v.path).isDir(); });
  std::stable_sort(mounted.begin(), mounted.end(),
                   [](const MountedVolume& a, const MountedVolume& b) {
                     return VolumeOrder::byName(a.path, b.path);
                   });
  return mounted;
}

std::optional<QString> SimulatedVolumeMonitor::uuid(const QString& mountPath) const {
  const QString target = resolved(mountPath);
  std::optional<MountedVolume> best;
  qsizetype bestLength = -1;
  for (const MountedVolume& volume : mountedVolumes()) {
    const QString folder = resolved(volume.path);
    // With volumes at /mnt and /mnt/a, a path below /mnt/a matches lengths 4 and 6 and gets the
    // second. Among equal folders the first listed stays.
    if (PathRules::isOn(target, folder) && folder.size() > bestLength) {
      bestLength = folder.size();
      best = volume;
    }
  }
  // A deepest volume without a UUID gives no answer; the volume around it is not consulted.
  if (!best || best->uuid.isEmpty()) return std::nullopt;
  return best->uuid;
}

void SimulatedVolumeMonitor::watch() {
  if (file_.isEmpty()) return;
  QStringList paths{file_, QFileInfo(file_).absolutePath()};
  // Uses the file's full list, not just the mounted volumes, so the parent of an absent folder
  // stays watched and its return is noticed.
  for (const MountedVolume& volume : volumesOfFile(file_)) {
    paths.append(QFileInfo(volume.path).absolutePath());
  }
  paths.removeDuplicates();
  // Paths that do not exist yet are left for a later call.
  paths.removeIf([&](const QString& path) {
    return !QFileInfo::exists(path) || watcher_.files().contains(path) ||
           watcher_.directories().contains(path);
  });
  if (!paths.isEmpty()) watcher_.addPaths(paths);
}

void SimulatedVolumeMonitor::rescan() {
  // Needed on each pass, because QFileSystemWatcher drops a file once it is renamed or removed, as
  // happens when it is replaced.
  watch();
  const QList<MountedVolume> now = mountedVolumes();
  // known_ is updated before any signal, so a slot that calls rescan again compares with the new
  // list and does not repeat these events.
  const QList<MountedVolume> before = std::exchange(known_, now);
  for (const MountedVolume& volume : before) {
    if (!now.contains(volume)) emit unmounted(volume.path);
  }
  for (const MountedVolume& volume : now) {
    if (!before.contains(volume)) emit mounted(volume.path);
  }
}
