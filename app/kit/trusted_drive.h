// TrustedDrive: a trusted drive as the drive cards show it: the model's
// DriveRow and, decided with the rest of the model's state, its pill and its
// space line. A TrustedDrive converts to its DriveRow, so the views hand it
// back wherever a drive row is asked for.
#pragma once

#include "drive_row.h"

#include <QMetaType>
#include <QVariantMap>

struct TrustedDrive : DriveRow {
  Q_GADGET
  // {text, kind}: whether its trust marker matches, whether it is connected
  // and whether the running backup uses it.
  Q_PROPERTY(QVariantMap pill MEMBER pill)
  // {used (or undefined), sizes, backedUp, status}
  Q_PROPERTY(QVariantMap space MEMBER space)

 public:
  QVariantMap pill;
  QVariantMap space;

  TrustedDrive() = default;
  explicit TrustedDrive(const DriveRow& row) : DriveRow(row) {}
  bool operator==(const TrustedDrive&) const = default;

  // Lets QVariant::value<DriveRow>() take the row out of a TrustedDrive.
  static void registerConversion();
};

Q_DECLARE_METATYPE(TrustedDrive)
