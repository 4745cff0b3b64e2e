// TrustedDrive: a trusted drive as the drive cards show it: the model's
// DriveRow and, decided with the rest of the model's state, its pill and its
// space line. A TrustedDrive converts to its DriveRow, so the views hand it
// back wherever a drive row is asked for.
#pragma once

#include "drive_row.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// A drive's status pill: its text and a PillKind name.
struct DrivePillText {
  Q_GADGET
  QML_VALUE_TYPE(drivePillText)
  Q_PROPERTY(QString text MEMBER text)
  Q_PROPERTY(QString kind MEMBER kind)

 public:
  QString text, kind;
  bool operator==(const DrivePillText&) const = default;
};

// A drive's space line: the used share for the meter (undefined when the
// sizes are unknown), the texts under it, or only `status` without a meter.
struct DriveSpaceLine {
  Q_GADGET
  QML_VALUE_TYPE(driveSpaceLine)
  Q_PROPERTY(QVariant used MEMBER used)
  Q_PROPERTY(QString sizes MEMBER sizes)
  Q_PROPERTY(QString backedUp MEMBER backedUp)
  Q_PROPERTY(QString status MEMBER status)

 public:
  QVariant used;
  QString sizes, backedUp, status;
  bool operator==(const DriveSpaceLine&) const = default;
};

struct TrustedDrive : DriveRow {
  Q_GADGET
  // Whether its trust marker matches, whether it is connected and whether
  // the running backup uses it.
  Q_PROPERTY(DrivePillText pill MEMBER pill)
  Q_PROPERTY(DriveSpaceLine space MEMBER space)

 public:
  DrivePillText pill;
  DriveSpaceLine space;

  TrustedDrive() = default;
  explicit TrustedDrive(const DriveRow& row) : DriveRow(row) {}
  bool operator==(const TrustedDrive&) const = default;

  // Lets QVariant::value<DriveRow>() take the row out of a TrustedDrive.
  static void registerConversion();
};

Q_DECLARE_METATYPE(TrustedDrive)
