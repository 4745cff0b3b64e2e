/*
 * Builds the restore path from strings alone.
 */
#include "restore_folder.h"

QString safeFolderName(const QString& name) {
  QString safe = name;
  safe.replace('/', '-').replace(QChar(0), '-');
  // Dots matter only as the whole name: "../x" is already "..-x" here.
  if (safe.isEmpty() || safe == "." || safe == "..") return "Restored item";
  return safe;
}

QString defaultRestoreFolder(const QString& desktop, const QString& home, const QDateTime& now,
                             const QString& name) {
  const QString base = desktop.isEmpty() ? home : desktop;
  // The same name within one minute gives the same path.
  return base + "/Restored from Halvorn Backup/" + safeFolderName(name) + ' ' +
         now.toLocalTime().toString("yyyy-MM-dd HHmm");
}
