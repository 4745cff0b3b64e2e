// The names of the backup library folder at the top level of a backup drive.
#pragma once

#include <QString>

inline const QString libraryFolderName = QStringLiteral("Halvorn Backup");
// The former edition's folder, used only where the current one is absent.
inline const QString oldLibraryFolderName = QStringLiteral("Larkspan 2.0");
