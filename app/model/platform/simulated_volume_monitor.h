// The volumes of the volumes file that halvorn-engine-sim reads (the file
// named by HALVORN_SIMULATED_VOLUMES), by the same rules: a volume is mounted
// while its "mount" folder exists (a test unplugs a drive by renaming its
// folder away), listed in code-point order of the folder's last component
// (file order among equal names), with its "uuid" as written. A file that is
// missing, not JSON, or has a "volumes", "uuid" or "mount" of the wrong type
// lists nothing.
//
// The file, its folder and the folders that hold the mount folders are
// watched (the file is replaced atomically, so it is watched through its
// folder too), with a cheap poll every second as a backstop; each change is
// compared with the last reading and emitted as mounted/unmounted.
#pragma once

#include "platform/volume_monitor.h"

#include <QFileSystemWatcher>
#include <QTimer>

class SimulatedVolumeMonitor : public VolumeMonitor {
  Q_OBJECT
 public:
  explicit SimulatedVolumeMonitor(QString file, QObject* parent = nullptr);

  QList<MountedVolume> mountedVolumes() const override;
  // The UUID of the mounted volume whose folder is the path or holds it (the
  // longest such folder, links resolved); nullopt when none or it has none.
  std::optional<QString> uuid(const QString& mountPath) const override;

  // Re-reads the file and the folders and emits for the difference.
  void rescan();

 private:
  void watch();

  QString file_;
  QList<MountedVolume> known_;
  QFileSystemWatcher watcher_;
  QTimer poll_;
};
