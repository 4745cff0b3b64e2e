/*
 * Works out whether the current recovery point is known to be damaged. testVerdict reads one
 * record; damageSeen walks a history, newest first, lets the first telling record settle the
 * matter and otherwise falls back on the app's own sighting, whose text restoreDamageDetail words.
 * The history must arrive sorted, since its order is the sole measure of age here.
 */
#include "damage_seen.h"

namespace {

// The texts with which a restore test names the item it found damaged.
const QLatin1String kFailures[] = {QLatin1String(" backup verification failed"),
                                   QLatin1String(" restoration mismatch")};

bool namesDamagedItem(const QString& detail) {
  for (const QLatin1String& failure : kFailures) {
    const qsizetype at = detail.indexOf(failure);
    // -1 means the text isn't there, and 0 that no item name stands before it.
    if (at <= 0) continue;
    const qsizetype end = at + failure.size();
    if (end == detail.size() || detail[end] == QLatin1Char(':') || detail[end] == QLatin1Char(';'))
      return true;
  }
  return false;
}

}  // namespace

TestVerdict testVerdict(const RunStatus& record) {
  using State = RunStatus::State;
  if (record.state == State::verified) return TestVerdict::passed;
  if ((record.state == State::failed || record.state == State::partial) &&
      record.stage == QLatin1String("Backup incomplete") && namesDamagedItem(record.detail))
    return TestVerdict::damaged;
  return TestVerdict::none;
}

std::optional<DamageSeen> damageSeen(const QList<RunStatus>& history,
                                     const std::optional<RestoreSighting>& sighting) {
  // The sighting is checked before the verdict, so a failed test that it already knew of can't win
  // over it.
  for (const RunStatus& record : history) {
    // Every record from here on is older than the sighting.
    if (sighting && sighting->earlierRuns.contains(record.runID)) break;
    switch (testVerdict(record)) {
      case TestVerdict::damaged:
        return DamageSeen{false, record.detail};
      case TestVerdict::passed:
        return std::nullopt;
      case TestVerdict::none:
      case TestVerdict::copyDiffered:
        break;
    }
    if (record.state == RunStatus::State::completed) return std::nullopt;
  }
  if (sighting) return DamageSeen{true, sighting->detail};
  return std::nullopt;
}

QString restoreDamageDetail(const QString& itemName, const QString& path, const QString& itemFile,
                            int differences) {
  QString what = (path.isEmpty() ? itemFile : path) + QStringLiteral(" in ") + itemName;
  // The first difference is named, so 3 differences read "and 2 more".
  if (differences > 1)
    what += QStringLiteral(" and ") + QString::number(differences - 1) + QStringLiteral(" more");
  return what + QStringLiteral(" didn't match the latest recovery point.");
}
