/*
 * Turns drive rows into library folders and reads through them. `folder` settles which drive is
 * meant: the manifest and item lookups call it without a drive and so use the one shown, while the
 * search for a point passes it the connected rows in turn.
 */
#include "drive_libraries.h"

#include "library_files.h"
#include "state_files.h"

#include <QFileInfo>

DriveLibraries::DriveLibraries(std::optional<DriveRow> shown, QList<DriveRow> connected)
    : shown_(std::move(shown)), connected_(std::move(connected)) {}

std::optional<QString> DriveLibraries::folder(const std::optional<DriveRow>& drive) const {
  // A drive passed in wins even when it has no mount: the answer is then nothing, not the folder
  // of the drive shown.
  const std::optional<DriveRow> chosen = drive ? drive : shown_;
  if (!chosen || !chosen->mount || chosen->mount->isEmpty()) return std::nullopt;
  return libraryFolder(*chosen->mount);
}

QList<ManifestItem> DriveLibraries::manifest(const PointRow& point) const {
  const std::optional<QString> library = folder();
  if (!library) return {};
  const std::optional<QJsonObject> document = readManifest(*library, point.id);
  return document ? ManifestItem::items(*document) : QList<ManifestItem>();
}

std::optional<QString> DriveLibraries::url(const ManifestItem& item) const {
  const std::optional<QString> library = folder();
  if (!library) return std::nullopt;
  return itemLocation(*library, item.path);
}

std::optional<DriveRow> DriveLibraries::holding(const QString& pointID) const {
  // The id becomes the last part of a path below, so anything but a plain file name is turned away
  // first.
  if (!isPlainFileName(pointID)) return std::nullopt;
  // When two drives hold the point, the first in list order wins.
  for (const DriveRow& row : connected_) {
    const std::optional<QString> library = folder(row);
    if (library && QFileInfo::exists(*library + QStringLiteral("/Points/") + pointID)) return row;
  }
  return std::nullopt;
}
