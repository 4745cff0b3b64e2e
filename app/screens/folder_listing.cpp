/*
 * Reads one directory level into entries, then sorts them with a comparison that depends on the
 * locale.
 */
#include "folder_listing.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace FolderListing {

void sort(QList<FolderEntry>& entries, const QLocale& locale) {
  QCollator collator(locale);
  // Digits compare by value, so "file2" comes before "file10".
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(entries.begin(), entries.end(), [&](const FolderEntry& a, const FolderEntry& b) {
    // Names are compared only between entries of the same kind.
    if (a.isDir != b.isDir) return a.isDir;
    return collator.compare(a.name, b.name) < 0;
  });
}

QList<FolderEntry> list(const QString& folder, const QLocale& locale) {
  QList<FolderEntry> entries;
  if (folder.isEmpty()) return entries;
  // Without QDir::Hidden and QDir::System, hidden entries and broken links are
  // left out; NoSymLinks leaves out the remaining links.
  const QDir dir(folder);
  // Unsorted, since sort follows and keeps ties in the order received here.
  const QFileInfoList infos =
      dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
  entries.reserve(infos.size());
  for (const QFileInfo& info : infos) {
    if (info.isSymLink()) continue;
    const bool isDir = info.isDir();
    // A negative size is raised to 0, the value that also stands for unknown.
    entries.append({info.fileName(), isDir, isDir ? 0 : qMax<qint64>(0, info.size())});
  }
  sort(entries, locale);
  return entries;
}

}  // namespace FolderListing
