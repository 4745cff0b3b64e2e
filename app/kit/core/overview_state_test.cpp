/*
 * Checks the overview decision with a table of rows, each holding a change to the inputs and the
 * kind, title and detail expected from it. For each row, decision starts from the same settled,
 * safe inputs, applies the change and compares the computed state. A row therefore lists just what
 * differs from the safe case, and many rows set two competing conditions to pin down which one
 * wins. Locale, time zone and current time are fixed, so the expected texts don't depend on the
 * machine or the day.
 */
#include "overview_state.h"

#include <QtTest>
#include <functional>

namespace {
const QLocale kUS(QLocale::English, QLocale::UnitedStates);
const QTimeZone kZone("Europe/Oslo");
// Seconds since 1970 for a time on a day of December 2026 in kZone, the unit that
// OverviewInputs::now uses.
double at(int day, int hour, int minute) {
  return QDateTime(QDate(2026, 12, day), QTime(hour, minute), kZone).toSecsSinceEpoch();
}
using Change = std::function<void(OverviewInputs&)>;
using Kind = OverviewState::Kind;

// A drive with a backup and a passed restore test two days ago, nothing running.
OverviewInputs settled() {
  // The base for every row: now is 15:00 on the 16th, the backup finished at 9:05 that day and the
  // test passed at 18:30 the day before. This gives "today" and "yesterday" in the safe detail.
  // Changing these values alters the expected text of the rows that show times.
  OverviewInputs in;
  in.driveName = QStringLiteral("Orchard");
  in.hasLastBackup = true;
  in.lastBackupTime = at(16, 9, 5);
  in.lastTestTime = at(15, 18, 30);
  in.daysSinceTest = 1;
  in.now = at(16, 15, 0);
  return in;
}
OverviewInputs::Progress progress(bool test, int items, int done, bool saving) {
  // Filled by position, so the order must follow the fields of Progress; items and done are both
  // int and would swap without a compile error.
  return {test, items, done, saving};
}
}  // namespace

// Lets QTest keep a Change in a data column and QFETCH read it back.
Q_DECLARE_METATYPE(Change)

class OverviewStateTest : public QObject {
  Q_OBJECT
 private slots:
  // QtTest pairs this with decision through the _data suffix and runs decision once for each row.
  // Values must be streamed in the order the columns are added.
  void decision_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("detail");
    // Written out again because the constant in overview_state.cpp has internal linkage; a change
    // of wording there has to be made here too.
    const QString testReason = "A restore test proves your backups can be recovered.";
    // A narrow no-break space, U+202F, stands before AM and PM. An ordinary space would look alike
    // but fail the comparison.
    const QString safeDetail = QString(
        "Last verified backup today at 9:05\u202FAM \u00B7 restore test passed yesterday at "
        "6:30\u202FPM");

    // Progress is present as well, so this row would read "Backing up to Orchard" if the ejecting
    // check came second.
    QTest::newRow("ejecting outranks progress") << Change([](auto& in) {
      in.isRunning = true;
      in.ejecting = true;
      in.progress = progress(false, 5, 2, false);
    }) << int(Kind::working) << "Ejecting Orchard\u2026"
                                                << "Don't unplug it yet.";
    QTest::newRow("ejecting without a connected drive") << Change([](auto& in) {
      in.isRunning = true;
      in.ejecting = true;
      in.driveName.reset();
    }) << int(Kind::working) << "Ejecting your drive\u2026"
                                                        << "Don't unplug it yet.";
    QTest::newRow("backup counting items") << Change([](auto& in) {
      in.isRunning = true;
      in.progress = progress(false, 5, 2, false);
      in.elapsed = "3:07";
    }) << int(Kind::working) << "Backing up to Orchard"
                                           << "2 of 5 items checked \u00B7 3:07 so far";
    // All 5 items are done, yet the saving text appears in place of "5 of 5 items checked".
    QTest::newRow("restore test while saving") << Change([](auto& in) {
      in.isRunning = true;
      in.progress = progress(true, 5, 5, true);
      in.elapsed = "0:12";
      in.driveName.reset();
    }) << int(Kind::working) << "Testing restoration on your drive"
                                               << "Saving to the drive \u00B7 0:12 so far";
    // With items at 0 the count is left out, so the elapsed time stands alone without a separator.
    QTest::newRow("backup still checking the drive: no count before its items are known")
        << Change([](auto& in) {
             in.isRunning = true;
             in.progress = progress(false, 0, 0, false);
             in.elapsed = "0:04";
           })
        << int(Kind::working) << "Backing up to Orchard"
        << "0:04 so far";
    // elapsed stays empty, as in the settled inputs, so the count is the whole detail.
    QTest::newRow("start ahead of the clock: no time counted") << Change([](auto& in) {
      in.isRunning = true;
      in.progress = progress(false, 5, 2, false);
    }) << int(Kind::working) << "Backing up to Orchard"
                                                               << "2 of 5 items checked";
    QTest::newRow("launching before any run record")
        << Change([](auto& in) { in.isRunning = true; }) << int(Kind::working) << "Starting\u2026"
        << "";
    QTest::newRow("launching with elapsed time") << Change([](auto& in) {
      in.isRunning = true;
      in.elapsed = "0:03";
    }) << int(Kind::working) << "Starting\u2026"
                                                 << "0:03 so far";
    // An empty detail brings in the general advice about earlier recovery points.
    QTest::newRow("problem without detail")
        << Change([](auto& in) {
             in.problem = OverviewInputs::Problem{RunStatus::State::failed, ""};
           })
        << int(Kind::problem) << "The last backup didn't finish"
        << "Earlier recovery points are safe. Check Activity, then try again.";
    // The state picks the title and the problem's own detail is shown; the space warning ranks
    // lower and must not appear.
    QTest::newRow("disconnected with detail, over a space warning") << Change([](auto& in) {
      in.problem = OverviewInputs::Problem{RunStatus::State::disconnected, "Orchard went away."};
      in.spaceWarning = "Full soon.";
    }) << int(Kind::problem) << "The drive was disconnected during the last backup"
                                                                    << "Orchard went away.";
    // The third value is Problem::test, which turns "backup" into "restore test" in the title.
    QTest::newRow("drive pulled during a restore test") << Change([](auto& in) {
      in.problem =
          OverviewInputs::Problem{RunStatus::State::disconnected, "Orchard went away.", true};
    }) << int(Kind::problem) << "The drive was disconnected during the last restore test"
                                                        << "Orchard went away.";
    QTest::newRow("restore test that failed")
        << Change([](auto& in) {
             in.problem = OverviewInputs::Problem{RunStatus::State::failed, "", true};
           })
        << int(Kind::problem) << "The last restore test didn't finish"
        << "Earlier recovery points are safe. Check Activity, then try again.";
    // The rows that use this text capture it by value: their lambdas run in decision, after this
    // function has returned and its locals are gone.
    const QString found =
        "Documents backup verification failed: the restored copy differs at Docs/one.txt (content)";
    QTest::newRow("restore test that found damage") << Change([=](auto& in) {
      in.problem = OverviewInputs::Problem{RunStatus::State::failed, found, true, true};
    }) << int(Kind::problem) << "The last restore test found a problem"
                                                    << found;
    // test is false and the state is partial, but foundDamage alone selects the wording.
    QTest::newRow("damage found by a test the app did not start, over a space warning")
        << Change([=](auto& in) {
             in.problem = OverviewInputs::Problem{RunStatus::State::partial, found, false, true};
             in.spaceWarning = "Full soon.";
           })
        << int(Kind::problem) << "The last restore test found a problem" << found;
    // Both problem and damage are set; a problem without foundDamage is reported ahead of damage
    // already known.
    QTest::newRow("the current run went wrong after a test found damage")
        << Change([=](auto& in) {
             in.problem =
                 OverviewInputs::Problem{RunStatus::State::failed, "[Errno 5] Input/output error"};
             in.damage = OverviewInputs::Damage{false, found};
           })
        << int(Kind::problem) << "The last backup didn't finish"
        << "[Errno 5] Input/output error";
    // Nine days would trigger the reminder and the space warning is set too, so this places damage
    // above both.
    QTest::newRow("damage kept after the test's record, over a space warning and the reminder")
        << Change([=](auto& in) {
             in.damage = OverviewInputs::Damage{false, found};
             in.spaceWarning = "Full soon.";
             in.daysSinceTest = 9;
           })
        << int(Kind::problem) << "The last restore test found a problem" << found;
    QTest::newRow("a restored copy that didn't match")
        << Change([](auto& in) {
             in.damage = OverviewInputs::Damage{
                 true, "sub/b.txt in Documents didn't match the latest recovery point."};
           })
        << int(Kind::problem) << "A restored copy didn't match the backup"
        << "sub/b.txt in Documents didn't match the latest recovery point.";
    // Three conditions hold at once: low space, no backup and no test. Low space is the one
    // reported.
    QTest::newRow("space warning over an empty history") << Change([](auto& in) {
      in.spaceWarning = "Only 3 GB left.";
      in.hasLastBackup = false;
      in.daysSinceTest.reset();
    }) << int(Kind::attention) << "Your drive is getting full"
                                                         << "Only 3 GB left.";
    QTest::newRow("space warning naming one of two drives") << Change([](auto& in) {
      in.spaceWarning = "Only 3 GB left.";
      in.spaceDrive = "Travel";
    }) << int(Kind::attention) << "Travel is getting full"
                                                            << "Only 3 GB left.";
    // The missing test would also call for a reminder, but having no backup is reported first.
    QTest::newRow("no backups yet")
        << Change([](auto& in) {
             in.hasLastBackup = false;
             in.daysSinceTest.reset();
             in.lastTestTime.reset();
           })
        << int(Kind::empty) << "No backups yet"
        << "Connect and unlock a destination drive, then click Back Up Now.";
    QTest::newRow("no restore test, reminder absent") << Change([](auto& in) {
      in.daysSinceTest.reset();
      in.lastTestTime.reset();
    }) << int(Kind::attention) << "No restore test yet"
                                                      << testReason;
    // lastTestTime is still set here: the reminder depends on daysSinceTest alone. The text is not
    // parsed, so "false" doesn't switch it off.
    QTest::newRow("reminder stored as the text false counts as on") << Change([](auto& in) {
      in.daysSinceTest.reset();
      in.remindTest = QJsonValue("false");
    }) << int(Kind::attention) << "No restore test yet" << testReason;
    QTest::newRow("reminder stored as 2 counts as on") << Change([](auto& in) {
      in.daysSinceTest.reset();
      in.remindTest = QJsonValue(2);
    }) << int(Kind::attention) << "No restore test yet" << testReason;
    // With no test time, the safe detail ends after the backup part.
    QTest::newRow("reminder off") << Change([](auto& in) {
      in.daysSinceTest.reset();
      in.lastTestTime.reset();
      in.remindTest = QJsonValue(false);
    }) << int(Kind::safe) << "Your backups are safe"
                                  << "Last verified backup today at 9:05\u202FAM";
    // Thirty days is well past the limit of seven, so the safe result comes from the stored 0
    // alone.
    QTest::newRow("reminder stored as 0 reads as off") << Change([](auto& in) {
      in.daysSinceTest = 30;
      in.remindTest = QJsonValue(0);
    }) << int(Kind::safe) << "Your backups are safe" << safeDetail;
    // This row and the next hold the limit from both sides: 6 days is still safe, 7 is not. The
    // next one also shows that a stored 1 reads as on.
    QTest::newRow("test 6 days ago") << Change([](auto& in) { in.daysSinceTest = 6; })
                                     << int(Kind::safe) << "Your backups are safe" << safeDetail;
    QTest::newRow("test 7 days ago") << Change([](auto& in) {
      in.daysSinceTest = 7;
      in.remindTest = QJsonValue(1);
    }) << int(Kind::attention) << "Your last restore test was 7 days ago"
                                     << testReason;
    QTest::newRow("safe") << Change([](auto&) {}) << int(Kind::safe) << "Your backups are safe"
                          << safeDetail;
    // 17:05 and 17:06 lie more than two hours after the current 15:00, so both times give way to
    // the clock wording while the kind stays safe.
    QTest::newRow("times recorded while the clock ran ahead are not shown")
        << Change([](auto& in) {
             in.lastBackupTime = at(16, 17, 5);
             in.lastTestTime = at(16, 17, 6);
             in.daysSinceTest = 0;
           })
        << int(Kind::safe) << "Your backups are safe"
        << "Last verified backup before the computer's clock was set back \u00B7 restore test "
           "passed before the computer's clock was set back";
    // Thirty seconds ahead is tolerated: 15:00:30 is shown as an ordinary time, 3:00 PM.
    QTest::newRow("a minute ahead is a moment after the clock was read")
        << Change([](auto& in) {
             in.lastBackupTime = in.now + 30;
             in.lastTestTime.reset();
           })
        << int(Kind::safe) << "Your backups are safe"
        << "Last verified backup today at 3:00\u202FPM";
  }
  // QCOMPARE leaves the function at the first mismatch, so a wrong title is reported as readable
  // text before the bare number of the kind.
  void decision() {
    QFETCH(Change, change);
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, detail);
    OverviewInputs in = settled();
    change(in);
    const OverviewState state = OverviewState::compute(in, kUS, kZone);
    QCOMPARE(state.title, title);
    QCOMPARE(state.detail, detail);
    QCOMPARE(int(state.kind), kind);
    // Derived from the expected kind, so every row also covers isAttention.
    QCOMPARE(state.isAttention(), kind == int(Kind::problem) || kind == int(Kind::attention));
  }
};

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(OverviewStateTest)
#include "overview_state_test.moc"
