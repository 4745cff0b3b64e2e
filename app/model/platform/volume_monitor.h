// The mounted volumes as the app sees them: their mount folders in the
// platform's order, each volume's UUID, and notifications when a volume is
// mounted or unmounted. Linux reads /proc/self/mountinfo (watched for changes)
// and the file systems' UUIDs through libblkid; the simulated app reads the
// volumes file that halvorn-engine-sim reads, re-read when it changes.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

struct MountedVolume {
  QString path;  // the mount folder
  QString uuid;  // the volume UUID as the platform reports it; empty when none
  bool operator==(const MountedVolume&) const = default;
};

class VolumeMonitor : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~VolumeMonitor() override = default;

  // Every mounted volume, in the platform's order; empty when none can be read.
  virtual QList<MountedVolume> mountedVolumes() const = 0;
  // The UUID of the volume mounted at `path`; nullopt when it cannot be read
  // or the volume has none.
  virtual std::optional<QString> uuid(const QString& mountPath) const = 0;

 signals:
  // Emitted on the main thread, once per volume that appeared or went away.
  void mounted(const QString& mountPath);
  void unmounted(const QString& mountPath);
};
