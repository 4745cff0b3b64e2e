// The members computed from the published state on every read, and the part
// of the content worked out from it at each announcement.
#include "backup_model.h"

#include <cmath>
#include <limits>

// Launching and ejecting count as running too, so the drive actions, which ask this first, are
// refused during them as well.
bool BackupModel::isRunning() const {
  return launching() || ejecting() || (run() && run()->state == RunStatus::State::running);
}

QStringList BackupModel::componentNames() const {
  return run() ? run()->componentNames() : QStringList();
}

QString BackupModel::elapsed() const {
  if (!run()) return {};
  double seconds = 0;
  if (run()->state == RunStatus::State::running) {
    const std::optional<double> counted = runClock_.seconds(run()->runID);
    // Without a count for this run id the text is empty, not "0:00".
    if (!counted) return {};
    seconds = std::trunc(*counted);
  } else {
    // A record that ended without a finish time is counted up to the present moment.
    seconds = std::trunc(run()->finished.value_or(nowSeconds()) - run()->started);
  }
  // Only a damaged record gets here: show the start of the count.
  if (!std::isfinite(seconds) || seconds >= double(std::numeric_limits<qint64>::max()))
    return QStringLiteral("0:00");
  // A finish before the start gives a negative count, which is shown as zero. The check above has
  // already ruled out values the cast to qint64 couldn't hold.
  const qint64 whole = seconds < 1 ? 0 : qint64(seconds);
  // Minutes don't roll over into hours: 3725 seconds give "62:05".
  return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}

// The first row in list order that passes all three tests wins, even when several drives are
// connected.
std::optional<DriveRow> BackupModel::connectedDrive() const {
  for (const DriveRow& row : drives())
    if (row.trusted && row.connected && row.eligible) return row;
  return std::nullopt;
}

QList<DriveRow> BackupModel::trustedDrives() const {
  QList<DriveRow> rows;
  for (const DriveRow& row : drives())
    if (row.trusted) rows.append(row);
  return rows;
}

// Takes the first match in the history's order, so it is the latest backup only as long as the
// history lists the newest run first. `lastTestRun` depends on the same order.
std::optional<RunStatus> BackupModel::lastBackupRun() const {
  for (const RunStatus& r : history())
    if (r.isBackedUp()) return r;
  return std::nullopt;
}

std::optional<RunStatus> BackupModel::lastTestRun() const {
  for (const RunStatus& r : history())
    if (r.state == RunStatus::State::verified) return r;
  return std::nullopt;
}

// Looks at the current run only; a problem in an older run of the history isn't reported here.
std::optional<RunStatus> BackupModel::problemRun() const {
  if (run() && run()->isProblem()) return run();
  return std::nullopt;
}

std::optional<int> BackupModel::daysSinceTest() const {
  const std::optional<RunStatus> test = lastTestRun();
  if (!test) return std::nullopt;
  const QDateTime from =
      QDateTime::fromMSecsSinceEpoch(qint64(test->finished.value_or(test->started) * 1000.0));
  const QDateTime to = now();
  // Whole days on the local calendar: a day counts once it has fully passed,
  // in either direction.
  qint64 days = from.date().daysTo(to.date());
  // From Monday 18:00 to Wednesday 09:00 the dates are 2 apart, but Monday plus 2 days is
  // Wednesday 18:00, still ahead, so 1 day counts.
  if (days > 0 && from.addDays(days) > to) --days;
  // The mirror case, for a test dated after now: from Wednesday 09:00 back to Monday 18:00 gives
  // -2, corrected to -1.
  if (days < 0 && from.addDays(days) < to) ++days;
  return int(days);
}

bool BackupModel::finishing() const {
  return runFollower_.finishing(launching(), run());
}

bool BackupModel::runIsTest() const {
  return run() && isTest(*run());
}

// `record` is a restore test's (runIsTest).
bool BackupModel::isTest(const RunStatus& record) const {
  return runKind(runFollower_.launchedKind(record), record.componentNames(), events()) ==
         RunKind::test;
}

// Unlike `connectedDrive`, this leaves eligibility out, so it can list drives that one passes
// over.
QList<DriveRow> BackupModel::connectedTrustedDrives() const {
  QList<DriveRow> rows;
  for (const DriveRow& row : drives())
    if (row.trusted && row.connected) rows.append(row);
  return rows;
}

std::optional<DamageSeen> BackupModel::damageSeen() const {
  // The leading `::` is needed: inside the class the plain name finds this member, not the free
  // function.
  return ::damageSeen(history(), restoreSighting_());
}

DerivedContent BackupModel::derivedContent() const {
  DerivedContent c;
  c.finishing = finishing();
  c.runIsTest = runIsTest();
  c.today = now().date();
  if (run() && run()->state == RunStatus::State::running) c.runningElapsed = elapsed();
  return c;
}
