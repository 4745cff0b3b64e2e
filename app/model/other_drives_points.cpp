/*
 * Keeps a published map of recovery points per connected drive in step with the drive list: a
 * refresh prunes the map and queries the drives left, and an answer replaces or removes its own
 * drive's entry.
 */
#include "other_drives_points.h"

#include "engine_outcome.h"

OtherDrivesPoints::OtherDrivesPoints(PublishedContent& content, Drives drives)
    : drives_(std::move(drives)), points_(content) {}

void OtherDrivesPoints::refresh() {
  const QStringList others = drives_.others();
  QMap<QString, PointsInfo> kept = points_();
  for (auto it = kept.begin(); it != kept.end();)
    it = others.contains(it.key()) ? std::next(it) : kept.erase(it);
  points_.set(kept);
  for (const QString& uuid : others) {
    if (asked_.contains(uuid)) {
      askedAgain_.insert(uuid);
      continue;
    }
    asked_.insert(uuid);
    drives_.ask(uuid, [this, uuid](int status, const std::optional<QJsonObject>& answer) {
      // Unmarked first, so that the refresh at the end can ask this drive again.
      asked_.remove(uuid);
      QMap<QString, PointsInfo> now = points_();
      if (drives_.stillOther(uuid) && !failureOf(status, answer, QString()))
        now.insert(uuid, PointsInfo(*answer));
      else
        now.remove(uuid);
      points_.set(now);
      if (askedAgain_.remove(uuid)) refresh();
    });
  }
}
