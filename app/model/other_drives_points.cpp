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
  for (const QString& uuid : others) ask(uuid);
}

void OtherDrivesPoints::ask(const QString& uuid) {
  if (asked_.contains(uuid)) {
    askedAgain_.insert(uuid);
    return;
  }
  asked_.insert(uuid);
  drives_.ask(uuid, [this, uuid](int status, const std::optional<QJsonObject>& answer) {
    asked_.remove(uuid);
    QMap<QString, PointsInfo> now = points_();
    if (drives_.stillOther(uuid) && !failureOf(status, answer, QString()))
      now.insert(uuid, PointsInfo(*answer));
    else
      now.remove(uuid);
    points_.set(now);
    // Only this drive is asked again: asking every other drive here would
    // mark the others' running queries as asked again, and two other drives
    // would ask each other again for as long as they are connected.
    if (askedAgain_.remove(uuid) && drives_.others().contains(uuid)) ask(uuid);
  });
}
