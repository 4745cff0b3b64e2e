/*
 * Picks a drive card's pill and space texts purely from its arguments: clock, locale and time zone
 * are passed in, so equal inputs give equal texts.
 */
#include "drive_rules.h"

#include "format.h"

namespace DriveRules {

PillText drivePill(const DrivePillInputs& in) {
  // A marker not reported (nullopt) is not equal to false and falls through; a known mismatch
  // outranks even a drive that is not connected.
  if (in.markerOK == false) return {QStringLiteral("Doesn't match"), PillKind::bad};
  if (!in.connected) return {QStringLiteral("Not connected"), PillKind::off};
  if (in.isRunning && in.inUseUUID == in.uuid) return {QStringLiteral("In use"), PillKind::active};
  return {QStringLiteral("Connected"), PillKind::ok};
}

DriveSpace driveSpace(std::optional<qint64> free, std::optional<qint64> total,
                      std::optional<double> libraryCreated, bool connected, double now,
                      const QLocale& locale, const QTimeZone& zone) {
  DriveSpace space;
  // The total is checked before the division: 250 free of 1000 gives 0.75, while a total of 0
  // leaves `used` empty and sets only `status`.
  if (free && total && *total >= 1) {
    space.used = (double(*total) - double(*free)) / double(*total);
    space.sizes =
        Format::bytes(*free, locale) + QStringLiteral(" free of ") + Format::bytes(*total, locale);
    space.backedUp = libraryCreated ? QStringLiteral("Backed up ") +
                                          Format::when(libraryCreated, now, locale, zone)
                                    : QStringLiteral("No backups yet");
    return space;
  }
  space.status = connected ? QStringLiteral("Connected")
                           : QStringLiteral("Connect it to bring it up to date.");
  return space;
}

}  // namespace DriveRules
