// The run follower's decisions: what follows a long run's exit, the message
// a final record shows, which final record's outcome is due (of the child,
// or of a run followed whoever started it), and when the child's record
// counts as in while its engine still tidies up.
#include <QTest>

#include "exit_status.h"
#include "run_follower.h"

namespace {

using Next = RunFollower::AfterExit::Next;

// The stage is fixed to "Stage" so that a test can see it stand in for an empty detail. Records
// made without a `runID` all share "r1", so where two of them get different answers, the process
// id or the status made the difference, not the run.
RunStatus record(qint64 pid, const QString& status, const QString& detail = QString(),
                 const QString& runID = "r1") {
  RunStatus r;
  r.runID = runID;
  r.pid = pid;
  r.setStatus(status);
  r.stage = "Stage";
  r.detail = detail;
  return r;
}

}  // namespace

// Each `_data` slot fills a table and the slot of the same name without the suffix runs once per
// row; the other slots run once. Every test builds its own follower or calls only static
// functions, so no child or followed run carries over from one test to the next.
class RunFollowerTest : public QObject {
  Q_OBJECT

 private slots:
  // The rows give their values in the order the columns are added here, and each value must have
  // its column's type, so a new column means a new value at the same place in every row.
  void afterExit_data() {
    QTest::addColumn<RunKind>("action");
    QTest::addColumn<bool>("chained");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("automaticEject");
    QTest::addColumn<bool>("testAfterBackup");
    // A `QVariant` so that a row can say "no error" with an invalid value (`none`) as well as give
    // the text expected.
    QTest::addColumn<QVariant>("exitError");
    QTest::addColumn<QStringList>("lines");
    // The enum travels as an int: rows cast with `int(...)`, and the comparison casts the result
    // the same way.
    QTest::addColumn<int>("next");
    QTest::addColumn<QVariant>("error");
    const QVariant none;
    // Builds the first log line expected after a backup. "USB mounted" is fixed at "true" because
    // `afterExit()` passes a connected drive for every row. After the status has replaced %1, the
    // call with three strings fills %2 to %4 in one pass: `backup(0, true, "completed", true)`
    // gives "Backup exited: 0; PID matched: true; status: completed; auto eject: true; USB
    // mounted: true".
    const auto backup = [](int status, bool matched, const QString& record, bool eject) {
      return QString(
                 "Backup exited: %1; PID matched: %2; status: %3; auto eject: %4; USB mounted: "
                 "true")
          .arg(status)
          .arg(matched ? "true" : "false", record, eject ? "true" : "false");
    };
    const QString approved = "Automatic ejection approved.",
                  disabled = "Automatic ejection disabled.";
    // This text goes to the decision log, while `withheld` below is what the user sees as `error`;
    // a row that holds the drive back for want of a valid record expects both.
    const QString validation = "Automatic ejection withheld: completion validation failed.";
    const QVariant withheld("Automatic ejection withheld. Check backup status before ejecting.");
    const auto chainedTest = [](int status, const QString& record) {
      return QString("Restore test after backup exited: %1; status: %2").arg(status).arg(record);
    };

    // Automatic ejection is on, yet no "approved" line is expected: the decision waits for the
    // exit of the chained test, which the rows with `chained` true cover.
    QTest::newRow("new point: the restore test runs first")
        << RunKind::backup << false << 0 << true << "completed" << true << true << none
        << QStringList{backup(0, true, "completed", true),
                       "New recovery point published; restore test runs before any ejection."}
        << int(Next::restoreTest) << none;
    // The same exit as the row above with only `testAfterBackup` off, so the ejection is decided
    // at once.
    QTest::newRow("new point, no test after backup: eject")
        << RunKind::backup << false << 0 << true << "completed" << true << false << none
        << QStringList{backup(0, true, "completed", true), approved} << int(Next::eject) << none;
    // `testAfterBackup` is on here, but an "unchanged" backup published no point to test, so the
    // follower goes straight to the ejection.
    QTest::newRow("unchanged: eject without a test")
        << RunKind::backup << false << 0 << true << "unchanged" << true << true << none
        << QStringList{backup(0, true, "unchanged", true), approved} << int(Next::eject) << none;
    QTest::newRow("automatic ejection off")
        << RunKind::backup << false << 0 << true << "unchanged" << false << true << none
        << QStringList{backup(0, true, "unchanged", false), disabled} << int(Next::nothing) << none;
    // Only the exit line is logged, with neither an approval nor a reason for withholding,
    // although automatic ejection is on.
    QTest::newRow("skipped: nothing to eject")
        << RunKind::backup << false << 0 << true << "skipped" << true << true << none
        << QStringList{backup(0, true, "skipped", true)} << int(Next::nothing) << none;
    // No error is expected from the exit itself: the text for a cancelled run comes from
    // `showOutcome`, and an error here would replace it.
    QTest::newRow("cancelled keeps the drive")
        << RunKind::backup << false << 1 << true << "cancelled" << true << true << none
        << QStringList{backup(1, true, "cancelled", true),
                       "Automatic ejection withheld: backup was cancelled."}
        << int(Next::nothing) << none;
    // For a backup the setting is looked at before the cancellation, so the log says "disabled"
    // and not "withheld".
    QTest::newRow("cancelled, automatic ejection off")
        << RunKind::backup << false << 1 << true << "cancelled" << false << true << none
        << QStringList{backup(1, true, "cancelled", false), disabled} << int(Next::nothing) << none;
    // Exit status 0 and the word "completed" are not enough: with `matched` false the record
    // speaks for some other process, so it can't approve an ejection.
    QTest::newRow("record of another process: withheld")
        << RunKind::backup << false << 0 << false << "completed" << true << true << none
        << QStringList{backup(0, false, "completed", true), validation} << int(Next::nothing)
        << withheld;
    // The status is 1 but `exitError` stays empty, because the child's own record already tells of
    // the failure; only the ejection needs explaining.
    QTest::newRow("failed backup: withheld")
        << RunKind::backup << false << 1 << true << "failed" << true << true << none
        << QStringList{backup(1, true, "failed", true), validation} << int(Next::nothing)
        << withheld;
    // The child has exited while its own record still says "running", so no final record will come
    // to show an outcome and the exit must supply the message. With automatic ejection off,
    // nothing was withheld and `error` stays empty.
    QTest::newRow("engine died mid-run")
        << RunKind::backup << false << 9 << true << "running" << false << true
        << QVariant("The backup stopped unexpectedly. Check the activity log.")
        << QStringList{backup(9, true, "running", false), disabled} << int(Next::nothing) << none;
    // The busy status has its own message, although the child left no record here. Both errors are
    // expected, since automatic ejection was on and the drive stays.
    QTest::newRow("another backup already running")
        << RunKind::backup << false << int(ExitStatus::busy) << false << "unknown" << true << true
        << QVariant("Another backup is already running.")
        << QStringList{backup(ExitStatus::busy, false, "unknown", true), validation}
        << int(Next::nothing) << withheld;
    QTest::newRow("chained test passed: eject")
        << RunKind::test << true << 0 << true << "verified" << true << true << none
        << QStringList{chainedTest(0, "verified"), approved} << int(Next::eject) << none;
    QTest::newRow("chained test passed, automatic ejection off")
        << RunKind::test << true << 0 << true << "verified" << false << true << none
        << QStringList{chainedTest(0, "verified"), disabled} << int(Next::nothing) << none;
    // As with a cancelled backup, the reason goes to the log only; the user who cancelled gets no
    // further error.
    QTest::newRow("chained test cancelled")
        << RunKind::test << true << 1 << true << "cancelled" << true << true << none
        << QStringList{chainedTest(1, "cancelled"),
                       "Automatic ejection withheld: restore test after backup was cancelled."}
        << int(Next::nothing) << none;
    QTest::newRow("chained test failed: the drive stays, and the user hears why")
        << RunKind::test << true << 1 << true << "failed" << true << true << none
        << QStringList{chainedTest(1, "failed"),
                       "Automatic ejection withheld: restore test after backup did not pass."}
        << int(Next::nothing)
        << QVariant(
               "The restore test after the backup did not pass, so the drive was not ejected. "
               "Check the activity log.");
    // The message leaves out "so the drive was not ejected", since no ejection was due. The log
    // line is the same as with the setting on, unlike the cancelled backup above, where "disabled"
    // takes its place.
    QTest::newRow("chained test failed, automatic ejection off: nothing was held back")
        << RunKind::test << true << 1 << true << "failed" << false << true << none
        << QStringList{chainedTest(1, "failed"),
                       "Automatic ejection withheld: restore test after backup did not pass."}
        << int(Next::nothing)
        << QVariant("The restore test after the backup did not pass. Check the activity log.");
    // Status 0 does not make a skipped test a passed one, so the log says it did not pass. `error`
    // stays empty so that the message `showOutcome` set for the skipped run is not overwritten.
    QTest::newRow("chained test found no drive: its own outcome stays")
        << RunKind::test << true << 0 << true << "skipped" << false << true << none
        << QStringList{chainedTest(0, "skipped"),
                       "Automatic ejection withheld: restore test after backup did not pass."}
        << int(Next::nothing) << none;
    QTest::newRow("drive pulled during the chained test: the record says so")
        << RunKind::test << true << int(ExitStatus::driveUnavailable) << true << "disconnected"
        << true << true << none
        << QStringList{chainedTest(ExitStatus::driveUnavailable, "disconnected"),
                       "Automatic ejection withheld: restore test after backup did not pass."}
        << int(Next::nothing) << none;
    // Without `chained` a test's exit has no bearing on the drive: no log line and no ejection,
    // even with automatic ejection on and a "verified" record.
    QTest::newRow("restore test on its own: nothing follows")
        << RunKind::test << false << 0 << true << "verified" << true << true << none
        << QStringList{} << int(Next::nothing) << none;
  }
  void afterExit() {
    RunFollower::Exit exit;
    QFETCH(RunKind, action);
    QFETCH(bool, chained);
    QFETCH(int, status);
    QFETCH(bool, matched);
    QFETCH(QString, record);
    QFETCH(bool, automaticEject);
    QFETCH(bool, testAfterBackup);
    // The values fill `RunFollower::Exit` by position, so they must keep the order of its members.
    // The last two are the same for every row: the drive is connected and the engine wrote no
    // error line.
    exit = {action, chained, status, matched, record, automaticEject, testAfterBackup, true, {}};
    const RunFollower::AfterExit after = RunFollower::afterExit(exit);
    QFETCH(QVariant, exitError);
    QFETCH(QVariant, error);
    // An absent error and an invalid `QVariant` both become an empty string here, so this
    // comparison does not tell "no error" from an error with empty text.
    QCOMPARE(after.exitError.value_or(QString()), exitError.toString());
    QTEST(after.lines, "lines");
    QTEST(int(after.next), "next");
    QCOMPARE(after.error.value_or(QString()), error.toString());
  }

  // An engine that ended without a record of its own could not run: the
  // user hears that, and why, whatever the ejection decision says.
  void noRecordOfItsOwn() {
    // The record says "failed" but belongs to another process (`matched` is false), so the cause
    // must come from the engine's last error line. The follower takes the folder out of its quotes
    // and turns errno 28 into advice about the full disk.
    RunFollower::Exit exit{RunKind::backup, false, 1, false, "failed", true, true, true, {}};
    exit.errorLine = "Cannot write to the state folder '/s': [Errno 28] No space left on device";
    RunFollower::AfterExit after = RunFollower::afterExit(exit);
    QCOMPARE(after.exitError,
             std::optional<QString>("The backup couldn't run. The computer's disk is full: "
                                    "Halvorn Backup has no room for its records in \u201C/s\u201D. "
                                    "Free up space on that disk, then try again."));
    // The log still notes the failed validation, but no second message follows: it would be shown
    // after `exitError` and hide the reason the engine couldn't run.
    QCOMPARE(after.error, std::nullopt);
    QCOMPARE(after.lines.last(), "Automatic ejection withheld: completion validation failed.");

    // With an empty `errorLine` the exit status is all there is to report, so the text names
    // status 9. The other process's "completed" must not pass for this test's result.
    exit = RunFollower::Exit{RunKind::test, true, 9, false, "completed", false, true, true, {}};
    after = RunFollower::afterExit(exit);
    QCOMPARE(after.exitError,
             std::optional<QString>("The restore test couldn't run. The engine stopped with "
                                    "status 9 before it recorded anything."));
    QCOMPARE(after.error, std::nullopt);
  }

  // With the drive gone when a chained test failed, no ejection was held
  // back, whatever the setting.
  void failedChainedTestWithTheDriveGone() {
    // The same values as the failed chained test in the table with automatic ejection on, except
    // that `usbConnected` is false; that alone drops "so the drive was not ejected" from the
    // message.
    const RunFollower::Exit exit{RunKind::test, true, 1, true, "failed", true, true, false, {}};
    QCOMPARE(RunFollower::afterExit(exit).error,
             std::optional<QString>(
                 "The restore test after the backup did not pass. Check the activity log."));
  }

  void outcomeMessage_data() {
    QTest::addColumn<RunKind>("action");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QVariant>("shown");    // the error shown before
    QTest::addColumn<QVariant>("message");  // invalid: the shown error stays
    const QVariant none;
    // The follower learns of a waiting cancel request only from the error shown at the time, so
    // passing this text stands for a request not yet answered.
    const QVariant asked(RunFollower::cancelRequested);
    // The detail has no full stop in the record; the message adds one.
    QTest::newRow("skipped backup, the detail as a sentence")
        << RunKind::backup << "skipped"
        << "No trusted drive is connected" << none
        << QVariant("Nothing was backed up. No trusted drive is connected.");
    // An empty detail makes the message fall back to the record's stage, which `record` sets to
    // "Stage".
    QTest::newRow("skipped test without a detail: the stage")
        << RunKind::test << "skipped"
        << "" << none << QVariant("The restore test didn't run. Stage.");
    QTest::newRow("cancelled backup")
        << RunKind::backup << "cancelled"
        << "" << asked << QVariant("Backup cancelled. Earlier recovery points are unchanged.");
    QTest::newRow("cancelled test")
        << RunKind::test << "cancelled"
        << "" << none << QVariant("Restore test cancelled. Your recovery points are unchanged.");
    // The run completed although a cancel was asked for. The waiting message must be replaced, or
    // it would stay on screen after the run is over.
    QTest::newRow("finished before the cancel request")
        << RunKind::backup << "completed"
        << "" << asked << QVariant("The backup ended before the cancel request reached it.");
    QTest::newRow("test finished before the cancel request")
        << RunKind::test << "verified"
        << "" << asked << QVariant("The restore test ended before the cancel request reached it.");
    // "Other" has nothing to do with this run, so a completed backup returns nothing and leaves it
    // in place.
    QTest::newRow("completed: other errors stay") << RunKind::backup << "completed"
                                                  << "" << QVariant("Other") << none;
  }
  void outcomeMessage() {
    QFETCH(RunKind, action);
    QFETCH(QString, status);
    QFETCH(QString, detail);
    QFETCH(QVariant, shown);
    QFETCH(QVariant, message);
    RunFollower follower;
    // The process id matches the one in `record(7, ...)` below, so the outcome is due because the
    // run is the child's, without any call to `follow`.
    follower.launched(7, action);
    const RunStatus run = record(7, status, detail);
    QCOMPARE(follower.endedRun(run, {}), std::optional(run));
    const auto got = follower.showOutcome(
        run, action == RunKind::test,
        shown.isValid() ? std::optional<QString>(shown.toString()) : std::nullopt);
    // Checked apart from the text, because returning nothing (keep the shown error) differs from
    // returning an empty string.
    QCOMPARE(got.has_value(), message.isValid());
    if (got) QCOMPARE(*got, message.toString());
    QCOMPARE(follower.endedRun(run, {}), std::nullopt);  // shown once
  }

  // A run this app did not launch ends on screen once it was followed
  // running; one never seen running (over before the app looked) does not.
  void theRunFollowedEnds() {
    // The child is process 7 and the records come from 8 and up, so every outcome due here is due
    // through `follow` and not through the child.
    RunFollower follower;
    follower.launched(7, RunKind::backup);
    QCOMPARE(follower.endedRun(record(8, "completed", "", "a"), {}), std::nullopt);
    follower.follow(record(8, "running", "", "a"));
    QCOMPARE(follower.endedRun(record(8, "running", "", "a"), {}), std::nullopt);
    QCOMPARE(follower.launchedKind(record(8, "running", "", "a")), std::nullopt);
    const RunStatus ended = record(8, "cancelled", "", "a");
    QCOMPARE(follower.endedRun(ended, {}), std::optional(ended));
    follower.showOutcome(ended, false, std::nullopt);
    QCOMPARE(follower.endedRun(ended, {}), std::nullopt);

    // Ended, and the next run started, between two reads: the history has
    // the end. Without it the next run is simply followed.
    follower.follow(record(8, "running", "", "b"));
    // Run "b" was followed while running, but its end is only in the history, as "status.json"
    // already holds run "c". The history lists "c" first, so the follower must pick by run id and
    // not take the newest entry.
    const RunStatus b = record(8, "completed", "", "b");
    QCOMPARE(follower.endedRun(record(9, "running", "", "c"), {record(9, "running", "", "c"), b}),
             std::optional(b));
    follower.showOutcome(b, false, std::nullopt);
    QCOMPARE(follower.endedRun(record(9, "running", "", "c"), {b}), std::nullopt);
    follower.follow(record(9, "running", "", "c"));
    // Run "c" has gone from both the status record and the history, so there is no final record to
    // show and nothing is due.
    QCOMPARE(follower.endedRun(record(10, "running", "", "d"), {}), std::nullopt);
  }

  // `finishing` needs four things at once: a launched child that has not exited, `launching` true,
  // a record with the child's process id, and a final status. The checks below take them away one
  // at a time.
  void finalRecordWhileTheEngineTidiesUp() {
    RunFollower follower;
    QVERIFY(!follower.finishing(true, record(7, "completed")));  // nothing launched
    follower.launched(7, RunKind::test);
    QVERIFY(!follower.finishing(true, record(7, "running")));
    QVERIFY(!follower.finishing(true, record(8, "verified")));  // another process's record
    QVERIFY(!follower.finishing(false, record(7, "verified")));
    QVERIFY(follower.finishing(true, record(7, "verified")));
    QCOMPARE(follower.launchedKind(record(7, "verified")), std::optional<RunKind>(RunKind::test));
    QCOMPARE(follower.launchedKind(record(8, "verified")), std::nullopt);
    // An exit reported for a process other than the child must change nothing; only `exited(7)`
    // ends the tidying up.
    follower.exited(8);  // another child
    QVERIFY(follower.finishing(true, record(7, "verified")));
    follower.exited(7);
    QVERIFY(!follower.finishing(true, record(7, "verified")));
    // A new launch replaces the old child as a whole, its exited flag included, so `launchedKind`
    // now answers for process 9.
    follower.launched(9, RunKind::backup);
    QCOMPARE(follower.launchedKind(record(9, "completed")),
             std::optional<RunKind>(RunKind::backup));
  }

  // The failure text is optional and may lack its full stop. The rows check that a missing text
  // gets a default sentence, and that a stop is added only where there is none, so that `tail`
  // always follows a complete sentence.
  void markFailureText_data() {
    QTest::addColumn<QVariant>("failure");
    QTest::addColumn<QString>("text");
    const QString tail =
        " Nothing was started. Check that the drive is unlocked and writable, then try again.";
    QTest::newRow("no text")
        << QVariant()
        << "Couldn't add the trust marker: The trust marker couldn't be added to the drive." + tail;
    QTest::newRow("a sentence stays")
        << QVariant("Drive locked.") << "Couldn't add the trust marker: Drive locked." + tail;
    QTest::newRow("made a sentence")
        << QVariant("Drive locked") << "Couldn't add the trust marker: Drive locked." + tail;
  }
  void markFailureText() {
    QFETCH(QVariant, failure);
    QTEST(RunFollower::markFailed(failure.isValid() ? std::optional<QString>(failure.toString())
                                                    : std::nullopt),
          "text");
  }
};

// No window system is needed, as this main creates only a `QCoreApplication`. The .moc include
// below must stay because a class with `Q_OBJECT` is defined in this source file.
QTEST_GUILESS_MAIN(RunFollowerTest)
#include "run_follower_test.moc"
