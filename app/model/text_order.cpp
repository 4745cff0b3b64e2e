/*
 * Sorts a by-value copy of a list, comparing freshly normalized strings each time.
 */
#include "text_order.h"

#include <algorithm>

bool codePointLess(const QString& a, const QString& b) {
  // UTF-8 byte order is code-point order.
  return a.normalized(QString::NormalizationForm_C).toUtf8() <
         b.normalized(QString::NormalizationForm_C).toUtf8();
}

QStringList sortedByCodePoints(QStringList list) {
  // Stable, because composed and decomposed "é" tie and so keep their input order.
  std::stable_sort(list.begin(), list.end(), codePointLess);
  return list;
}
