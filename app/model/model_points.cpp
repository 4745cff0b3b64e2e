// Recovery points: the engine's summary of the connected drive and of the
// other drives connected, the drives' libraries, the tested mark, and pruning.
#include <QPointer>
#include <algorithm>
#include <limits>

#include "backup_model.h"
#include "engine_outcome.h"

namespace {

// A point's time in seconds since 1970: `created` exactly when present, else
// the stamp that begins its id.
std::optional<double> pointTime(const PointRow& point) {
  if (point.created) return point.created;
  const std::optional<QDateTime> date = point.date();
  if (!date) return std::nullopt;
  return double(date->toMSecsSinceEpoch()) / 1000.0;
}

// A volume with this UUID is mounted now, by the platform's list.
bool mounted(const VolumeMonitor& volumes, const QString& uuid) {
  for (const MountedVolume& volume : volumes.mountedVolumes())
    if (volume.uuid.compare(uuid, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

void BackupModel::refreshPoints() {
  switch (pointsQuery_.request(connectedDrive().has_value())) {
    case PointsQuery::Step::clear:
      points.set(std::nullopt);
      pointsError.set(std::nullopt);
      otherPoints_.refresh();
      return;
    case PointsQuery::Step::wait:
      return;
    case PointsQuery::Step::ask:
      break;
  }
  pointsLoading.set(true);
  // The drive is named: left to choose, the engine refuses while two trusted
  // drives are connected, and the points shown are those of the drive the
  // app reads manifests and restores from.
  engineJSON({QStringLiteral("points"), QStringLiteral("--uuid"), connectedDrive()->uuid},
             [this](int status, const std::optional<QJsonObject>& answer) {
               const bool again = pointsQuery_.answered();
               pointsLoading.set(false);
               if (const auto failure = failureOf(
                       status, answer, QStringLiteral("Recovery points could not be read."))) {
                 pointsError.set(failure);
               } else {
                 points.set(PointsInfo(*answer));
                 pointsError.set(std::nullopt);
               }
               // The other drives are asked after this drive's answer, one
               // engine at a time.
               if (again)
                 refreshPoints();
               else
                 otherPoints_.refresh();
             });
}

// The other drives whose points are asked for: the eligible trusted drives
// connected beside `connectedDrive`, each with the drive named.
OtherDrivesPoints::Drives BackupModel::otherDrives() {
  return {
      [this] {
        const std::optional<DriveRow> shown = connectedDrive();
        QStringList others;
        for (const DriveRow& row : connectedTrustedDrives())
          if (row.eligible && (!shown || row.uuid != shown->uuid)) others.append(row.uuid);
        return others;
      },
      [this](const QString& uuid) {
        const QList<DriveRow> connected = connectedTrustedDrives();
        return std::any_of(connected.cbegin(), connected.cend(),
                           [&](const DriveRow& row) { return row.uuid == uuid; }) &&
               (!connectedDrive() || connectedDrive()->uuid != uuid);
      },
      [this](const QString& uuid, EngineCompletion answered) {
        engineJSON({QStringLiteral("points"), QStringLiteral("--uuid"), uuid}, std::move(answered));
      }};
}

DriveLibraries BackupModel::libraries() const {
  return {connectedDrive(), connectedTrustedDrives()};
}

std::optional<RunStatus> BackupModel::runForPoint(const QString& pointID) const {
  const auto found = std::find_if(history().begin(), history().end(),
                                  [&](const RunStatus& r) { return r.runID == pointID; });
  return found == history().end() ? std::nullopt : std::optional<RunStatus>(*found);
}

TestVerdict BackupModel::pointVerdict(const PointRow& point) const {
  // A copy that didn't match outweighs any earlier pass.
  const std::optional<DamageSeen> seen = damageSeen();
  if (seen && seen->restoredCopy && restoreSighting_() && restoreSighting_()->pointID == point.id)
    return TestVerdict::copyDiffered;
  const std::optional<double> t = pointTime(point);
  if (!t) return TestVerdict::none;
  // The point was the newest one from its own time until the next point's.
  double next = std::numeric_limits<double>::infinity();
  if (points()) {
    for (const PointRow& other : points()->points) {
      const std::optional<double> s = pointTime(other);
      if (s && *s > *t) next = std::min(next, *s);
    }
  }
  // The history is newest first: the first verdict in the window is the newest.
  for (const RunStatus& r : history()) {
    if (r.started < *t || r.started >= next) continue;
    const TestVerdict verdict = testVerdict(r);
    if (verdict != TestVerdict::none) return verdict;
  }
  return TestVerdict::none;
}

void BackupModel::planPrune(int keep, PlanCompletion completion) {
  engineJSON(
      {QStringLiteral("plan-prune"), QStringLiteral("--keep"), QString::number(keep)},
      [completion = std::move(completion)](int status, const std::optional<QJsonObject>& answer) {
        if (const auto failure =
                failureOf(status, answer, QStringLiteral("The plan could not be made.")))
          completion(std::nullopt, failure);
        else
          completion(answer, std::nullopt);
      });
}

void BackupModel::prune(int keep, const QString& token, PruneCompletion completion) {
  if (isRunning()) {
    completion(waitForCurrentBackup, false);
    return;
  }
  // The caller hears the outcome even when the model is gone by then, so the
  // action is not bound to the model; only the follow-up query is.
  QPointer<BackupModel> self(this);
  // The drive as the platform's volumes show it now: one that goes away
  // before the answer has been unplugged meanwhile.
  std::optional<DriveRow> drive = connectedDrive();
  if (drive && !mounted(*platform_.volumes, drive->uuid)) drive.reset();
  const QStringList action{QStringLiteral("prune"), QStringLiteral("--keep"), QString::number(keep),
                           QStringLiteral("--token"), token};
  engine_.countIn();
  ::engineJSONWithProgress(
      engine_.command(action), nullptr,
      [self, drive, completion = std::move(completion)](
          int status, const std::optional<QJsonObject>& answer, const QStringList& progress) {
        std::optional<QString> failure =
            failureOf(status, answer, QStringLiteral("Nothing was removed."));
        // A failure with the drive gone since the start is the unplug's,
        // whatever the engine made of it (it finds the library missing).
        const bool cutShort =
            failure && self && drive && !mounted(*self->platform_.volumes, drive->uuid);
        if (cutShort) failure = pruneCutShort(drive->name, progress);
        completion(failure, cutShort);
        if (!self) return;
        self->refreshPoints();
        self->engine_.countOut();
      });
}
