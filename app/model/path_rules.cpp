/*
 * Compares paths as plain text; isOn is true exactly when below finds a value.
 */
#include "path_rules.h"

namespace PathRules {

std::optional<QString> below(const QString& path, const QString& folder) {
  if (path == folder) return QString();
  const qsizetype start = folder.endsWith(QLatin1Char('/')) ? folder.size() : folder.size() + 1;
  // "/media/usbx" in "/media/usb": start is 11 and path[10] is 'x', so none.
  if (path.size() <= folder.size() || !path.startsWith(folder) || path[start - 1] != '/')
    return std::nullopt;
  return path.mid(start);
}

bool isOn(const QString& path, const QString& folder) {
  return below(path, folder).has_value();
}

}  // namespace PathRules
