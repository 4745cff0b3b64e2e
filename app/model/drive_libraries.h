// DriveLibraries: what the app reads itself from the backup libraries of
// the trusted drives connected, as one drive list showed them: where a
// drive's library is, a point's manifest and where its items are on the
// drive the views show, and which drive holds a point. Every read is made
// afresh at the call, through library_files.h, which checks each path that
// comes from a drive.
#pragma once

#include "drive_row.h"
#include "manifest_item.h"
#include "point_rows.h"

#include <QList>
#include <QString>
#include <optional>

class DriveLibraries {
 public:
  // `shown`: the drive the views show, the first trusted, connected and
  // eligible one; `connected`: the trusted drives connected, in list order.
  DriveLibraries(std::optional<DriveRow> shown, QList<DriveRow> connected);

  // The library folder of `drive`, else of the drive shown; nothing without
  // a drive or a mount path.
  std::optional<QString> folder(const std::optional<DriveRow>& drive = std::nullopt) const;
  // The items of a point's manifest on the drive shown; none when it cannot
  // be read.
  QList<ManifestItem> manifest(const PointRow& point) const;
  // Where a manifest item is on the drive shown; nothing without a library
  // folder or when its path does not stay inside that folder.
  std::optional<QString> url(const ManifestItem& item) const;
  // The connected drive whose library holds the point `pointID`.
  std::optional<DriveRow> holding(const QString& pointID) const;

 private:
  std::optional<DriveRow> shown_;
  QList<DriveRow> connected_;
};
