// Recovery points: the engine's summary of the connected drive, what the app
// reads itself from the drive's library folder, and pruning.
#include <algorithm>
#include <limits>

#include <QPointer>

#include "backup_model.h"
#include "engine_outcome.h"
#include "library_files.h"

// Without a drive both the points and the error are cleared. A call made while a request is under
// way is dropped, not queued. A failed request sets only the error, so the points read earlier
// stay.
void BackupModel::refreshPoints() {
  if (!connectedDrive()) {
    setPoints(std::nullopt);
    setPointsError(std::nullopt);
    return;
  }
  if (pointsLoading_) return;
  setPointsLoading(true);
  engineJSON({"points"}, [this](int status, const std::optional<QJsonObject>& answer) {
    setPointsLoading(false);
    if (const auto failure = failureOf(status, answer, "Recovery points could not be read.")) {
      setPointsError(failure);
      return;
    }
    // Success as failureOf defines it needs "ok" in the answer, so the answer is present here.
    setPoints(PointsInfo(*answer));
    setPointsError(std::nullopt);
  });
}

// A drive passed in wins over the connected one. One without a mount, or with an empty one, gives
// nothing.
std::optional<QString> BackupModel::libraryURL(const std::optional<DriveRow>& drive) const {
  const std::optional<DriveRow> chosen = drive ? drive : connectedDrive();
  if (!chosen || !chosen->mount || chosen->mount->isEmpty()) return std::nullopt;
  return libraryFolder(*chosen->mount);
}

// A missing library or an unreadable manifest gives an empty list, so callers cannot tell either
// from a manifest without items.
QList<ManifestItem> BackupModel::manifest(const PointRow& point) const {
  const std::optional<QString> library = libraryURL(std::nullopt);
  if (!library) return {};
  const std::optional<QJsonObject> document = readManifest(*library, point.id);
  return document ? ManifestItem::items(*document) : QList<ManifestItem>();
}

std::optional<QString> BackupModel::url(const ManifestItem& item) const {
  const std::optional<QString> library = libraryURL(std::nullopt);
  if (!library) return std::nullopt;
  return itemLocation(*library, item.path);
}

// Compares the point's ID with the run IDs in the history and returns a copy of the first match.
std::optional<RunStatus> BackupModel::run(const QString& pointID) const {
  const auto found = std::find_if(history_.begin(), history_.end(), [&](const RunStatus& r) { return r.runID == pointID; });
  return found == history_.end() ? std::nullopt : std::optional<RunStatus>(*found);
}

// A point counts as tested when a verified run started while it was the newest. With points at 100
// s and 200 s, a run started at 150 s vouches for the first and one started at 200 s for the
// second. The last point has no upper bound, and a point without a date is never tested.
bool BackupModel::tested(const PointRow& point) const {
  const std::optional<QDateTime> date = point.date();
  if (!date) return false;
  const double t = double(date->toMSecsSinceEpoch()) / 1000;
  // The point was the newest one from its own time until the next point's.
  double next = std::numeric_limits<double>::infinity();
  if (points_) {
    for (const PointRow& other : points_->points) {
      const std::optional<QDateTime> otherDate = other.date();
      if (!otherDate) continue;
      const double s = double(otherDate->toMSecsSinceEpoch()) / 1000;
      // The points may come in any order, so the nearest later time is searched for. The strict
      // comparison also leaves out the point itself.
      if (s > t) next = std::min(next, s);
    }
  }
  return std::any_of(history_.begin(), history_.end(), [&](const RunStatus& r) {
    return r.status == QLatin1String("verified") && r.started >= t && r.started < next;
  });
}

// The completion receives either the answer or the failure text, and the other argument is empty.
void BackupModel::planPrune(int keep, PlanCompletion completion) {
  engineJSON({"plan-prune", "--keep", QString::number(keep)},
             [completion](int status, const std::optional<QJsonObject>& answer) {
               if (const auto failure = failureOf(status, answer, "The plan could not be made."))
                 completion(std::nullopt, failure);
               else
                 completion(answer, std::nullopt);
             });
}

// While a backup runs, the refusal reaches the completion before this call returns; otherwise the
// completion hears the outcome when the engine answers.
void BackupModel::prune(int keep, const QString& token, PruneCompletion completion) {
  if (isRunning()) {
    completion(QStringLiteral("Wait for the current backup to finish."));
    return;
  }
  // The caller hears the outcome even when the model is gone by then.
  QPointer<BackupModel> self(this);
  const QStringList action{"prune", "--keep", QString::number(keep), "--token", token};
  ::engineJSON(engineCommand(engineArguments(resource_, state_, action)), nullptr,
               [self, completion](int status, const std::optional<QJsonObject>& answer) {
                 completion(failureOf(status, answer, "Nothing was removed."));
                 // The points are read again after a failure too, so the list follows what the
                 // drive then holds.
                 if (self) self->refreshPoints();
               });
}

QVariantList BackupModel::manifestValue(const PointRow& point) const {
  QVariantList out;
  for (const ManifestItem& item : manifest(point)) out.append(QVariant::fromValue(item));
  return out;
}

// Having no location becomes an invalid QVariant rather than an empty string.
QVariant BackupModel::urlValue(const ManifestItem& item) const {
  const std::optional<QString> place = url(item);
  return place ? QVariant(*place) : QVariant();
}

QVariant BackupModel::runForPointValue(const QString& pointID) const {
  const std::optional<RunStatus> record = run(pointID);
  return record ? QVariant::fromValue(*record) : QVariant();
}
