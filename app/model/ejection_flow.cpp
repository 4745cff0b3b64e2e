/*
 * Carries one ejection from its start to its wording. `begin` clears what the previous one left,
 * `exited` records the engine's exit code, and `polled` counts waits until the answer is to
 * decide; `decide` then builds the texts from the exit code, the count and the last look at the
 * drive. The caller does the waiting and the looking, so the order of calls is its duty. The log
 * search keeps no state and reaches `decide` through a callback.
 */
#include "ejection_flow.h"

#include "exit_status.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>

namespace {

// Lines of "ejection.log" searched for the newest attempt.
constexpr qsizetype failureWindow = 40;

// The reason of an "Ejection failed: " line. Earlier engines put the name of
// the failure's kind before it ("RuntimeError: …"); that name is no part of
// the reason. A reason of its own may hold ": " anywhere.
QString failureReason(const QString& text) {
  // Exact names only: in "Disk busy: in use" the part before the separator is not listed, so the
  // whole text is kept.
  static const QStringList kinds = {
      QStringLiteral("RuntimeError"), QStringLiteral("TimeoutExpired"),
      QStringLiteral("Disconnected"), QStringLiteral("DestinationError"),
      QStringLiteral("OSError"),      QStringLiteral("EngineError"),
      QStringLiteral("FormatError"),  QStringLiteral("Busy"),
      QStringLiteral("Cancelled"),    QStringLiteral("Error")};
  // Only the first separator counts: "OSError: disk2: in use" gives "disk2: in use".
  const qsizetype separator = text.indexOf(QLatin1String(": "));
  if (separator < 0 || !kinds.contains(text.left(separator))) return text;
  return text.mid(separator + 2);
}

}  // namespace

void EjectionFlow::begin(const QString& uuid, const std::optional<DriveRow>& drive) {
  // Upper-cased here and again for the volumes in `targetMounted`, so the case of either side does
  // not matter.
  target_ = uuid.isEmpty() ? std::nullopt : std::optional<QString>(uuid.toUpper());
  drive_ = drive;
  exit_ = ExitStatus::success;
  polls_ = 0;
}

bool EjectionFlow::targetMounted(const QList<MountedVolume>& volumes, bool trustedMounted) const {
  if (!target_) return trustedMounted;
  return std::any_of(volumes.begin(), volumes.end(), [&](const MountedVolume& volume) {
    return volume.uuid.toUpper() == *target_;
  });
}

EjectionFlow::Step EjectionFlow::exited(int exit, bool mounted) {
  exit_ = exit;
  polls_ = 0;
  // After a failed eject there is nothing to wait for, so the mount state is not considered.
  return exit == ExitStatus::success ? next(mounted) : Step::decide;
}

EjectionFlow::Step EjectionFlow::polled(bool mounted) {
  ++polls_;
  return next(mounted);
}

EjectionFlow::Step EjectionFlow::next(bool mounted) const {
  // The count is 0 at the exit. With a limit of 10, the tenth poll ends the waiting even if the
  // drive is still mounted.
  return mounted && polls_ < pollLimit ? Step::wait : Step::decide;
}

EjectionFlow::Decision EjectionFlow::decide(
    bool mounted, const std::function<std::optional<QString>()>& lastFailure) const {
  Decision decision;
  decision.line = QStringLiteral("Ejection engine exited: ") + QString::number(exit_) +
                  QStringLiteral("; USB mounted: ") +
                  (mounted ? QStringLiteral("true") : QStringLiteral("false"));
  // The number of waits times their nominal length, not a measured time: two polls give 600 ms.
  if (polls_ > 0)
    decision.line += QStringLiteral(" (after ") + QString::number(polls_ * pollIntervalMs) +
                     QStringLiteral(" ms)");
  // Both conditions are needed: a drive that is gone after a failed eject is not reported as
  // ejected.
  if (exit_ == ExitStatus::success && !mounted) {
    // With two drives connected, "the" recovery drive could be either.
    decision.message = (drive_ ? drive_->name : QStringLiteral("Recovery drive")) +
                       QStringLiteral(" ejected. Safe to unplug.");
  } else if (exit_ == ExitStatus::busy) {
    decision.error = QStringLiteral("Cannot eject while another operation is active.");
  } else {
    decision.error = lastFailure().value_or(
        QStringLiteral("USB ejection could not be confirmed. Do not unplug."));
  }
  return decision;
}

std::optional<QString> EjectionFlow::lastFailure(const QByteArray& log) {
  // Stateless makes a sequence cut off at the end of the log an error instead of holding it for a
  // next call. Decoding takes place on conversion to QString, so `text` must be made before
  // `hasError` is asked.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder(log);
  if (decoder.hasError()) return std::nullopt;
  const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  const QLatin1String requested("Ejection requested."), failed("Ejection failed: ");
  const qsizetype oldest = std::max<qsizetype>(0, lines.size() - failureWindow);
  // Runs from the newest line back, and the first marker met decides. A request met before a
  // failure means the newest attempt logged no reason, so an older failure is not blamed for it.
  for (qsizetype i = lines.size() - 1; i >= oldest; --i) {
    const QString& line = lines[i];
    const qsizetype at = line.indexOf(failed);
    if (at < 0) {
      if (line.contains(requested)) return std::nullopt;
      continue;
    }
    return failureReason(line.mid(at + failed.size()));
  }
  return std::nullopt;
}
