/*
 * Judges a name by its text alone, without touching the disk.
 */
#include "state_files.h"

bool isPlainFileName(const QString& name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) &&
         name != QLatin1String(".") && name != QLatin1String("..");
}
