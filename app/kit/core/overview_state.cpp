/*
 * Turns one snapshot of the backup model into the kind, title and detail that the views show.
 * compute is a ladder of early returns, so the order of the checks is the ranking: a run under
 * way, a run that went wrong, known damage, low space, no backup, a missing or old restore test,
 * and last the safe state. Later steps rely on earlier ones having returned, so moving one can
 * change more than its rank. The current time comes in through the inputs, which keeps the result
 * repeatable.
 */
#include "overview_state.h"

#include "clock_steps.h"
#include "format.h"

namespace {
const QString kEllipsis = QStringLiteral("\u2026");
const QString kSeparator = QStringLiteral(" \u00B7 ");
const QString kTestReason = QStringLiteral("A restore test proves your backups can be recovered.");
const QString kEarlierSafe =
    QStringLiteral("Earlier recovery points are safe. Check Activity, then try again.");

// A restore test, or a copy the app restored, found the current point
// damaged: it ran to its end, so the state says what it found.
OverviewState damaged(const QString& detail, bool restoredCopy) {
  return {OverviewState::Kind::problem,
          restoredCopy ? QStringLiteral("A restored copy didn't match the backup")
                       : QStringLiteral("The last restore test found a problem"),
          detail.isEmpty() ? kEarlierSafe : detail};
}
}  // namespace

// isDouble is true for whole numbers too, so a stored 0 or 1 works like a Bool. Undefined, null, a
// text such as "false" and a number such as 2 fall through to true, which leaves the reminder on.
bool remindTestIsOn(const QJsonValue& stored) {
  if (stored.isBool()) return stored.toBool();
  if (stored.isDouble()) {
    const double v = stored.toDouble();
    if (v == 0) return false;
    if (v == 1) return true;
  }
  return true;
}

OverviewState OverviewState::compute(const OverviewInputs& in, const QLocale& locale,
                                     const QTimeZone& zone) {
  const bool remind = remindTestIsOn(in.remindTest);
  const QString name = in.driveName.value_or(QStringLiteral("your drive"));

  // Tested before progress, because a run that is ejecting can still carry its progress and would
  // otherwise show a count.
  if (in.isRunning && in.ejecting)
    return {Kind::working, QStringLiteral("Ejecting ") + name + kEllipsis,
            QStringLiteral("Don't unplug it yet.")};
  if (in.isRunning && in.progress) {
    const OverviewInputs::Progress& p = *in.progress;
    // No count while the run does not know its items yet (it checks the
    // drive first), and no time while the start is not known to be past.
    QStringList parts;
    // Saving replaces the count, even at 5 of 5. With neither part present the joined detail is an
    // empty string, and a single part gets no separator.
    if (p.saving) {
      parts << QStringLiteral("Saving to the drive");
    } else if (p.items > 0) {
      parts << QString::number(p.done) + QStringLiteral(" of ") + QString::number(p.items) +
                   QStringLiteral(" items checked");
    }
    if (!in.elapsed.isEmpty()) parts << in.elapsed + QStringLiteral(" so far");
    return {
        Kind::working,
        (p.test ? QStringLiteral("Testing restoration on ") : QStringLiteral("Backing up to ")) +
            name,
        parts.join(kSeparator)};
  }
  if (in.isRunning)
    return {Kind::working, QStringLiteral("Starting") + kEllipsis,
            in.elapsed.isEmpty() ? QString() : in.elapsed + QStringLiteral(" so far")};
  // foundDamage is read before state and test: a test that reached its verdict must not be worded
  // as one that didn't finish.
  if (in.problem && in.problem->foundDamage) return damaged(in.problem->detail, false);
  if (in.problem) {
    const QString what =
        in.problem->test ? QStringLiteral("restore test") : QStringLiteral("backup");
    return {Kind::problem,
            in.problem->state == RunStatus::State::disconnected
                ? QStringLiteral("The drive was disconnected during the last ") + what
                : QStringLiteral("The last ") + what + QStringLiteral(" didn't finish"),
            in.problem->detail.isEmpty() ? kEarlierSafe : in.problem->detail};
  }
  if (in.damage) return damaged(in.damage->detail, in.damage->restoredCopy);
  if (in.spaceWarning)
    return {Kind::attention,
            in.spaceDrive ? *in.spaceDrive + QStringLiteral(" is getting full")
                          : QStringLiteral("Your drive is getting full"),
            *in.spaceWarning};
  if (!in.hasLastBackup)
    return {Kind::empty, QStringLiteral("No backups yet"),
            QStringLiteral("Connect and unlock a destination drive, then click Back Up Now.")};
  if (remind && !in.daysSinceTest)
    return {Kind::attention, QStringLiteral("No restore test yet"), kTestReason};
  // The check above has already returned when the reminder is on and no day count exists, so the
  // dereference is valid here; with the reminder off, && skips it. A count of 6 goes on to the
  // safe state, 7 is reported.
  if (remind && *in.daysSinceTest >= 7)
    return {Kind::attention,
            QStringLiteral("Your last restore test was ") + QString::number(*in.daysSinceTest) +
                QStringLiteral(" days ago"),
            kTestReason};
  // A time ahead of the clock was recorded while the clock ran ahead: it is
  // not when it happened, and is not shown as such.
  const auto when = [&](double time) {
    return aheadOfClock(time, in.now) ? QStringLiteral("before the computer's clock was set back")
                                      : Format::when(time, in.now, locale, zone);
  };
  QString detail = QStringLiteral("Last verified backup ") + when(in.lastBackupTime);
  if (in.lastTestTime)
    detail += kSeparator + QStringLiteral("restore test passed ") + when(*in.lastTestTime);
  return {Kind::safe, QStringLiteral("Your backups are safe"), detail};
}
