// The decisions of a trusted drive's card, shared by the overview's drive
// summary and the drives screen: its status pill and its space line, as plain
// functions of plain values.
#pragma once

#include "pill_kind.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace DriveRules {

struct DrivePillInputs {
  std::optional<bool> markerOK;
  bool connected = false;
  bool isRunning = false;
  std::optional<QString> inUseUUID;  // the drive the work going on uses
  QString uuid;                      // this drive's
};
struct PillText {
  QString text;
  PillKind kind;
  bool operator==(const PillText&) const = default;
};
PillText drivePill(const DrivePillInputs& in);

// The space line of a card: the used share and the texts under the meter
// when both sizes are known and the total is at least 1; otherwise only
// `status` ("Connected" / "Connect it to bring it up to date.").
struct DriveSpace {
  std::optional<double> used;  // (total − free) ÷ total; the meter clamps it
  QString sizes;               // "<free> free of <total>"
  QString backedUp;            // "Backed up <when>" or "No backups yet"
  QString status;
};
DriveSpace driveSpace(std::optional<qint64> free, std::optional<qint64> total,
                      std::optional<double> libraryCreated, bool connected, double now,
                      const QLocale& locale = QLocale(),
                      const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace DriveRules
