// TrustedDrive: a trusted drive as the drive cards show it: the model's
// DriveRow (`row`, which the views hand back wherever a drive row is asked
// for) and, decided with the rest of the model's state, its pill and its
// space line. The row is a member, not a base: QML's compiled reads of a
// derived gadget's properties (Qt 6.4) pass the property's index in the
// whole hierarchy to the derived class's own reader, which counts only its
// own properties, and so read nothing.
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

struct TrustedDrive {
  Q_GADGET
  QML_VALUE_TYPE(trustedDrive)
  Q_PROPERTY(DriveRow row MEMBER row)
  // Whether its trust marker matches, whether it is connected and whether
  // the running backup uses it.
  Q_PROPERTY(DrivePillText pill MEMBER pill)
  Q_PROPERTY(DriveSpaceLine space MEMBER space)
  // The row's one-line detail, its time as `when` says it on the model's clock
  Q_PROPERTY(QString detail MEMBER detail)

 public:
  DriveRow row;
  DrivePillText pill;
  DriveSpaceLine space;
  QString detail;
  bool operator==(const TrustedDrive&) const = default;
};

Q_DECLARE_METATYPE(TrustedDrive)
