// EjectionFlow: one ejection of the backup drive after the engine's "eject"
// has exited. A successful eject waits for the drive to go away, looking
// again after each short wait up to a limit, so the main thread goes on
// meanwhile; then the flow decides what the user is told and what the
// decision log records. It also finds the reason of the newest failed
// attempt in the engine's "ejection.log". Holds no Qt objects and runs
// nothing: the model starts the action, waits, looks at the volumes and
// publishes what the flow decides.
#pragma once

#include "drive_row.h"
#include "platform/volume_monitor.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class EjectionFlow {
 public:
  // The wait between two looks at the volumes, and the most waits.
  static constexpr int pollIntervalMs = 300;
  static constexpr int pollLimit = 10;

  // What comes after the eject's exit or a wait.
  enum class Step { wait, decide };

  // How the ejection ended: the line for "ejection-decision.log", and either
  // the success text or the error text.
  struct Decision {
    QString line;
    std::optional<QString> message;
    std::optional<QString> error;
    bool operator==(const Decision&) const = default;
  };

  // An ejection starts: of the drive `uuid`, or of any trusted drive when it
  // is empty. `drive` is the drive it is for, as the user knows it, when
  // that is known.
  void begin(const QString& uuid, const std::optional<DriveRow>& drive = std::nullopt);
  // The drive the last ejection was for, when known.
  const std::optional<DriveRow>& drive() const { return drive_; }
  // Whether the drive being ejected is among `volumes`; when no drive was
  // named, whether any trusted drive is mounted (`trustedMounted`).
  bool targetMounted(const QList<MountedVolume>& volumes, bool trustedMounted) const;

  // The eject exited with `exit`; `mounted`: the drive is still mounted.
  // Only a successful eject waits for the drive to go away.
  Step exited(int exit, bool mounted);
  // One wait is over and the drive was looked at again.
  Step polled(bool mounted);
  // The outcome, with the drive mounted or not at the end; the success text
  // names the drive when it is known. `lastFailure` is asked for the
  // engine's reason only when the ejection was not confirmed.
  Decision decide(bool mounted, const std::function<std::optional<QString>()>& lastFailure) const;

  // The reason of the newest failed attempt in the engine's "ejection.log"
  // (its last 40 lines), unless a newer attempt reported none; nothing when
  // the log is not UTF-8.
  static std::optional<QString> lastFailure(const QByteArray& log);

 private:
  Step next(bool mounted) const;

  std::optional<QString> target_;  // upper-cased
  std::optional<DriveRow> drive_;
  int exit_ = 0;
  int polls_ = 0;
};
