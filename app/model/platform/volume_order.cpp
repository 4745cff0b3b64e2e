/*
 * Compares mount paths by the UTF-8 bytes of their last component.
 */
#include "platform/volume_order.h"

namespace VolumeOrder {

namespace {

QByteArray lastComponent(const QString& path) {
  // "/media/a/" gives "a"; "/" keeps its only slash and gives an empty name.
  QString trimmed = path;
  while (trimmed.size() > 1 && trimmed.endsWith('/')) trimmed.chop(1);
  return trimmed.mid(trimmed.lastIndexOf('/') + 1).toUtf8();
}

}  // namespace

bool byName(const QString& mountA, const QString& mountB) {
  return lastComponent(mountA) < lastComponent(mountB);
}

// Separates "/x/a" from "/y/a", which byName() treats as equal.
bool byNameThenPath(const QString& mountA, const QString& mountB) {
  const QByteArray nameA = lastComponent(mountA), nameB = lastComponent(mountB);
  if (nameA != nameB) return nameA < nameB;
  return mountA.toUtf8() < mountB.toUtf8();
}

}  // namespace VolumeOrder
