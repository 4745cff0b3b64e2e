// TrustMarkers: which drives the configuration trusts and records a trust
// marker for, and the bookkeeping of the "mark" action: one action per drive
// at a time with every waiter answered in order, and the background marking
// of trusted drives that lack a marker, each tried once. Holds no Qt objects
// and runs nothing: the model reads the files, runs "mark" and calls back.
// Drives are keyed by their upper-cased UUID.
#pragma once

#include "drive_row.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class TrustMarkers {
 public:
  using Completion = std::function<void(bool ok, const std::optional<QString>& failure)>;

  // The trusted drives of a configuration: each entry of "drives" when that
  // is an array of objects, else the legacy object "drive"; entries without
  // a UUID text count for nothing. Nothing without a configuration.
  static QSet<QString> trustedUUIDs(const std::optional<QJsonObject>& config);
  // The entries of the settings' "drives" (an array of objects) that record
  // a non-empty "markerSHA256".
  static QSet<QString> markedUUIDs(const std::optional<QJsonObject>& settings);

  // Adds `completion` to the waiters of the drive `uuid`. Returns true when
  // it is the first, and the caller starts "mark" for it; false when a "mark"
  // already runs and answers it.
  bool wait(const QString& uuid, Completion completion);
  // "mark" for `uuid` ended: its waiters, in the order they came, who are no
  // longer pending.
  QList<Completion> finish(const QString& uuid);
  bool pending(const QString& uuid) const { return waiters_.contains(uuid.toUpper()); }
  // What the waiters of an ended "mark" hear: nothing when the marker is
  // recorded; otherwise the answer's error text, or a text of its own when
  // the action claimed success, or nothing (the caller's own text) when it
  // failed without one.
  static std::optional<QString> failure(bool marked, int status,
                                        const std::optional<QJsonObject>& answer);

  // The drive to mark in the background: the first trusted, connected and
  // eligible row without a marker that is neither pending nor failed in the
  // background before.
  std::optional<DriveRow> nextToAdopt(const QList<DriveRow>& drives) const;
  // A background attempt for `uuid` failed: it is not tried again.
  void failedInBackground(const QString& uuid) { failedInBackground_.insert(uuid.toUpper()); }

 private:
  QHash<QString, QList<Completion>> waiters_;
  QSet<QString> failedInBackground_;
};
