/*
 * Lets a QVariant holding a TrustedDrive convert to DriveRow, registering the converter once.
 */
#include "trusted_drive.h"

void TrustedDrive::registerConversion() {
  if (!QMetaType::hasRegisteredConverterFunction<TrustedDrive, DriveRow>())
    QMetaType::registerConverter<TrustedDrive, DriveRow>(
        [](const TrustedDrive& drive) { return DriveRow(drive); });
}
