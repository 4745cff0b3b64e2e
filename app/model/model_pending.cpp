// Stand-ins for the members that come with the trusted-drive, ejection and
// long-run work, so that start-up and refresh can call them now. Each is
// replaced by its real definition in that work's own file, and this file
// goes away with the last of them.
#include "backup_model.h"

// No trusted drive is known yet, so no volume starts a backup.
QSet<QString> BackupModel::trustedUUIDs() const { return {}; }

// Without trusted drives no mounted volume is one.
void BackupModel::refreshUSB() { setUsbConnected(false); }

// Long runs are not started yet.
void BackupModel::start(const QString&, bool) {}

// Trust markers are not adopted in the background yet.
void BackupModel::adoptTrustMarkers() {}
