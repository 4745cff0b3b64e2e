/*
 * Turns a folder path into display rows and signals when they are replaced.
 */
#include "browse_folder.h"

#include "folder_listing.h"
#include "format.h"

#include <QDir>

void BrowseFolder::setFolder(const QString& folder) {
  // Setting the same path doesn't list again; reload does.
  if (folder == folder_) return;
  folder_ = folder;
  // Listeners run before reload, so they still see the previous entries.
  emit folderChanged();
  reload();
}

void BrowseFolder::reload() {
  QList<BrowseEntry> rows;
  const QDir dir(folder_);
  for (const FolderEntry& entry : FolderListing::list(folder_)) {
    rows.append({entry.name, entry.isDir,
                 entry.isDir ? QStringLiteral("Folder") : Format::bytes(entry.size),
                 dir.filePath(entry.name)});
  }
  entries_ = rows;
  emit entriesChanged();
}
