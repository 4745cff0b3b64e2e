// Where an in-app restore proposes to put a restored item.
#pragma once

#include <QDateTime>
#include <QString>

// The folder "Restored from Halvorn Backup" in `desktop` (in `home` when the
// desktop is empty), and in it a folder named by `name`, a blank and `now` as
// "yyyy-MM-dd HHmm" in local time. The name comes from a manifest on the
// drive, so it is reduced to one file name first (safeFolderName). Only
// computes the path.
QString defaultRestoreFolder(const QString& desktop, const QString& home, const QDateTime& now,
                             const QString& name);

// `name` as one file name: "/" and NUL become "-", and a name that is empty,
// "." or ".." becomes "Restored item".
QString safeFolderName(const QString& name);
