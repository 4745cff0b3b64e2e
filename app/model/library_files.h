// The app's read-only view of the library folder on a backup drive: which
// folder holds the library, a point's manifest, and where a manifest item is.
// Every path from the drive (point ids, item paths) is checked to stay inside
// the library folder before it is used, links included.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The library folder at the top of the mount folder `mountPath`: "Halvorn
// Backup" when something is there, else the former edition's folder when
// something is there, else "Halvorn Backup". Existence follows links.
QString libraryFolder(const QString& mountPath);

// The file or folder of `itemPath` (relative to `library`), or nothing when
// the path is absolute, has a ".." piece, is a link itself, or its existing
// part resolves outside the library (a link anywhere above it leading out).
// A path whose end does not exist yet still gives its place.
std::optional<QString> itemLocation(const QString& library, const QString& itemPath);

// The manifest of the point `pointID` ("Points/<id>/manifest.json"), parsed;
// nothing when the id is not one plain name, the file is not inside the
// library, is not a regular file (a FIFO is refused without waiting), cannot
// be read or is not a JSON object.
std::optional<QJsonObject> readManifest(const QString& library, const QString& pointID);
