// FolderListing: one level of a folder inside a recovery point, as the
// read-only browser shows it. Hidden entries and symbolic links are left out
// (links are neither shown nor followed); folders come first, then names in
// the Finder's order (case-insensitive, numbers by value), equal names in the
// order the file system gave them. A folder that is missing or unreadable
// lists as empty. Nothing on disk is changed.
#pragma once

#include <QList>
#include <QLocale>
#include <QString>

struct FolderEntry {
  QString name;
  bool isDir = false;
  qint64 size = 0;  // bytes; 0 for folders and when unknown
  bool operator==(const FolderEntry&) const = default;
};

namespace FolderListing {

QList<FolderEntry> list(const QString& folder, const QLocale& locale = QLocale());

// Sorts `entries` in the listing's order (stable).
void sort(QList<FolderEntry>& entries, const QLocale& locale = QLocale());

}  // namespace FolderListing
