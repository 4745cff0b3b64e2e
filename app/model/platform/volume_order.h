// The order in which the app lists volumes: code-point order of the mount
// folder's last component (UTF-8 bytes compare in code-point order; QString
// compares UTF-16 units, which differ above the BMP).
#pragma once

#include <QString>

namespace VolumeOrder {

// a's last component comes before b's.
bool byName(const QString& mountA, const QString& mountB);
// By last component, then by the whole path.
bool byNameThenPath(const QString& mountA, const QString& mountB);

}  // namespace VolumeOrder
