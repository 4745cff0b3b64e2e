// Damage the app has seen in the backups: what a restore test's record says
// of the recovery point it checked, the mark of a point, and whether the
// current point is known to be damaged, by a restore test or by a copy that
// the app restored itself.
#pragma once

#include "run_status.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// A restore test that finds an item of the point no longer as recorded (on
// the drive, or in its restored copy) ends "failed", or "partial" when an
// earlier item had passed, with the stage "Backup incomplete" and a detail
// that opens with the item's name and " backup verification failed" or
// " restoration mismatch", alone or followed by ":" and where the copy
// differs, or by ";" and a cleanup note. Every other end of a run (a lost
// drive, a missing source, a system error, a cancel, a kill) says nothing of
// the point. Only a restore test writes these texts, so the record alone
// tells, whoever started the run.
enum class TestVerdict {
  none,     // not a restore test's verdict
  passed,   // "verified"
  damaged,  // found an item of the point damaged or missing
  // No test's verdict: a copy this app restored from the point didn't match
  // it, and no test has passed since.
  copyDiffered,
};
TestVerdict testVerdict(const RunStatus& record);

// The app's own restore of an item of the current point gave a copy that
// differs from what the point records.
struct RestoreSighting {
  QString detail;             // restoreDamageDetail
  QSet<QString> earlierRuns;  // the run ids of the history at that moment
  QString pointID = {};       // the point the copy came from
  bool operator==(const RestoreSighting&) const = default;
};

struct DamageSeen {
  bool restoredCopy = false;  // the app's restore saw it, else a restore test
  QString detail;             // the test record's detail, or the sighting's
  bool operator==(const DamageSeen&) const = default;
};

// The damage known in the current point, from `history` (newest first) and
// the app's own `sighting`: the newer of the newest restore test that found
// damage and the sighting, unless a newer backup published a point
// ("completed") or a newer restore test passed.
std::optional<DamageSeen> damageSeen(const QList<RunStatus>& history,
                                     const std::optional<RestoreSighting>& sighting);

// What the app's restore of the item `itemName` saw: the first difference
// at `path` (below the item, "" for the item itself, which is then named by
// `itemFile`, its file or folder on the drive) and how many there were.
QString restoreDamageDetail(const QString& itemName, const QString& path, const QString& itemFile,
                            int differences);
