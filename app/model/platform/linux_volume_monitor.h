// The mounted volumes of a Linux host: every mount that shows a whole file
// system of a block device (one per mount point; a later mount covers an
// earlier one), in code-point order of the mount point's last component,
// with the file system's UUID (see LinuxVolumeIds).
//
// The kernel flags /proc/self/mountinfo as exceptional (POLLPRI) on every
// mount and unmount; an open descriptor watched for that triggers rescan(),
// which re-reads the table and emits mounted/unmounted for the difference.
// A mount that goes and comes back between two readings counts as both (its
// mount id changes). UUIDs are read once per mount and forgotten at each
// change of the table.
#pragma once

#include "platform/linux_mount_table.h"
#include "platform/linux_volume_ids.h"
#include "platform/volume_monitor.h"

#include <QHash>
#include <QSocketNotifier>
#include <memory>

class LinuxVolumeMonitor : public VolumeMonitor {
  Q_OBJECT
 public:
  // root: where proc/, sys/ and dev/ are read ("/" on the host).
  explicit LinuxVolumeMonitor(QString root = QStringLiteral("/"), QObject* parent = nullptr);
  ~LinuxVolumeMonitor() override;

  QList<MountedVolume> mountedVolumes() const override;
  std::optional<QString> uuid(const QString& mountPath) const override;

  // Re-reads the table and emits for each volume that went away (first) or
  // appeared since the last reading. Called when the kernel flags a change.
  void rescan();

 private:
  QList<MountRecord> readTable() const;
  // The mounts listed as volumes, in their order.
  QList<MountRecord> volumesOf(const QList<MountRecord>& table) const;
  std::optional<QString> uuidOfMount(const MountRecord& mount) const;

  QString root_;
  LinuxVolumeIds ids_;
  QList<MountRecord> known_;
  int descriptor_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  mutable QHash<QByteArray, std::optional<QString>> uuids_;  // by mount id and device
};
