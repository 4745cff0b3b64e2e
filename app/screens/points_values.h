// Values the recovery points page hands QML as typed gadgets, so that QML
// reads their fields by name and qmllint checks every read.
#pragma once

#include "manifest_item.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One point in the list column.
struct PointEntry {
  Q_GADGET
  QML_VALUE_TYPE(pointEntry)
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString summary MEMBER summary)
  // Whether it is the point whose card or browser shows
  Q_PROPERTY(bool selected MEMBER selected)

 public:
  QString id, title, summary;
  bool selected = false;
  bool operator==(const PointEntry&) const = default;
};

// The points of one calendar day under the day's header.
struct PointDay {
  Q_GADGET
  QML_VALUE_TYPE(pointDay)
  Q_PROPERTY(QString header MEMBER header)
  Q_PROPERTY(QList<PointEntry> rows MEMBER rows)

 public:
  QString header;
  QList<PointEntry> rows;
  bool operator==(const PointDay&) const = default;
};

// One item of the shown point's manifest on its card.
struct PointItem {
  Q_GADGET
  QML_VALUE_TYPE(pointItem)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString symbol MEMBER symbol)
  Q_PROPERTY(QString kindLabel MEMBER kindLabel)
  // " · changed in this backup", " · unchanged" or empty
  Q_PROPERTY(QString note MEMBER note)
  // A folder item, which the card offers to browse
  Q_PROPERTY(bool browsable MEMBER browsable)
  // A hairline below it: every item but the last
  Q_PROPERTY(bool divider MEMBER divider)

 public:
  QString name, symbol, kindLabel, note;
  bool browsable = false;
  bool divider = false;
  bool operator==(const PointItem&) const = default;
};

// The shown point's card: its label, the line under it, its pill, the text
// shown instead of an empty manifest, and the manifest's items.
struct PointCard {
  Q_GADGET
  QML_VALUE_TYPE(pointCard)
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(QString line MEMBER line)
  Q_PROPERTY(QString pillText MEMBER pillText)
  Q_PROPERTY(QString pillKind MEMBER pillKind)
  // Empty while the manifest lists items
  Q_PROPERTY(QString emptyText MEMBER emptyText)
  Q_PROPERTY(QList<PointItem> items MEMBER items)

 public:
  QString label, line, pillText, pillKind, emptyText;
  QList<PointItem> items;
  bool operator==(const PointCard&) const = default;
};

// The folder the browser lists: its location on the drive, the breadcrumb
// above it and its title.
struct BrowsedFolder {
  Q_GADGET
  QML_VALUE_TYPE(browsedFolder)
  Q_PROPERTY(QString folder MEMBER folder)
  Q_PROPERTY(QString breadcrumb MEMBER breadcrumb)
  Q_PROPERTY(QString title MEMBER title)

 public:
  QString folder, breadcrumb, title;
  bool operator==(const BrowsedFolder&) const = default;
};

// One run of the recent runs list.
struct RunLine {
  Q_GADGET
  QML_VALUE_TYPE(runLine)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString detail MEMBER detail)
  Q_PROPERTY(QString pillText MEMBER pillText)
  Q_PROPERTY(QString pillKind MEMBER pillKind)
  // A hairline below it: every run but the last
  Q_PROPERTY(bool divider MEMBER divider)

 public:
  QString title, detail, pillText, pillKind;
  bool divider = false;
  bool operator==(const RunLine&) const = default;
};

// What the restore sheet restores, as the points page hands it over: the
// item's title, its address on the drive (`source`), the manifest item that
// it is or is inside (checked against it), whether it is a Git archive, and
// the point's label.
struct RestoreRequest {
  Q_GADGET
  QML_VALUE_TYPE(restoreRequest)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString source MEMBER source)
  Q_PROPERTY(bool isGit MEMBER isGit)
  Q_PROPERTY(QString pointLabel MEMBER pointLabel)

 public:
  QString title, source;
  ManifestItem item;
  bool isGit = false;
  QString pointLabel;
  bool operator==(const RestoreRequest&) const = default;
};

// A row of the folder browser: `detail` "Folder" or the size, `url` the
// entry's path inside the listed folder.
struct BrowseEntry {
  Q_GADGET
  QML_VALUE_TYPE(browseEntry)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(bool isDir MEMBER isDir)
  Q_PROPERTY(QString detail MEMBER detail)
  Q_PROPERTY(QString url MEMBER url)

 public:
  QString name;
  bool isDir = false;
  QString detail, url;
  bool operator==(const BrowseEntry&) const = default;
};
