// OtherDrivesPoints: the recovery points of the trusted drives connected
// beside the one the views show, by UUID, as their last answers gave them.
// One query per drive at a time. A drive asked for again while its query
// runs is asked once more when that ends: the answer under way may be of a
// moment that has passed (the drive since became the one shown, or went and
// came back). The map is a part of its owner's content (published.h).
#pragma once

#include "engine_runner.h"
#include "point_rows.h"
#include "published.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class OtherDrivesPoints {
 public:
  struct Drives {
    // The drives to ask now: the eligible trusted drives connected beside
    // the one shown.
    std::function<QStringList()> others;
    // Whether the drive is still connected, trusted and not the one shown
    // when its answer comes; an answer for any other drive is dropped.
    std::function<bool(const QString& uuid)> stillOther;
    // Runs the points query of one drive; `answered` runs once with its end.
    std::function<void(const QString& uuid, EngineCompletion answered)> ask;
  };

  OtherDrivesPoints(PublishedContent& content, Drives drives);

  const QMap<QString, PointsInfo>& byDrive() const { return points_(); }
  // Forgets the drives that are no longer others, then asks each other drive
  // for its points, unless its query runs.
  void refresh();

 private:
  Drives drives_;
  ContentValue<QMap<QString, PointsInfo>> points_;
  QSet<QString> asked_;
  QSet<QString> askedAgain_;
};
