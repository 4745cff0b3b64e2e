#include "format.h"

namespace Format {

QString runLabel(const QString& status) {
  if (status == QLatin1String("completed")) return QStringLiteral("New backup");
  if (status == QLatin1String("unchanged")) return QStringLiteral("Unchanged");
  if (status == QLatin1String("verified")) return QStringLiteral("Test passed");
  if (status == QLatin1String("running")) return QStringLiteral("Running");
  QString out;
  out.reserve(status.size());
  bool wordStart = true;
  for (const QChar c : status) {
    const bool inWord = c.isLetterOrNumber();
    out += inWord ? (wordStart ? c.toUpper() : c.toLower()) : c;
    wordStart = !inWord;
  }
  return out;
}

PillKind runKind(const QString& status) {
  if (status == QLatin1String("completed") || status == QLatin1String("unchanged") ||
      status == QLatin1String("verified"))
    return PillKind::ok;
  if (status == QLatin1String("running")) return PillKind::active;
  if (status == QLatin1String("cancelled") || status == QLatin1String("skipped") ||
      status == QLatin1String("busy"))
    return PillKind::off;
  return PillKind::warn;
}

}  // namespace Format
