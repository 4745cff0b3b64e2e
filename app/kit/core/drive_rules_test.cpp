// A trusted drive card's decisions as tables: the status pill and the space
// line under the meter.
#include "drive_rules.h"

#include <QtTest>

using namespace DriveRules;

namespace {
// Locale and zone are fixed so that the expected unit texts and the day words do not change with
// the machine the test runs on.
const QLocale kLocale(QLocale::English, QLocale::UnitedStates);
const QTimeZone kZone = QTimeZone::utc();
}  // namespace

class DriveRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void pill_data() {
    // An int because the marker has three states: below 0 becomes nullopt in pill(), 1 becomes
    // true and 0 becomes false.
    QTest::addColumn<int>("markerOK");  // -1 not reported
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("connectedUUID");  // empty: no connected drive
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::newRow("marker mismatch wins") << 0 << true << true << "A"
                                          << "Doesn't match" << int(PillKind::bad);
    QTest::newRow("not connected") << -1 << false << true << "A"
                                   << "Not connected" << int(PillKind::off);
    QTest::newRow("in use") << 1 << true << true << "A"
                            << "In use" << int(PillKind::active);
    // The drive under test is "A" in each row, so work on "B" leaves it merely connected although
    // something is running.
    QTest::newRow("another drive in use") << -1 << true << true << "B"
                                          << "Connected" << int(PillKind::ok);
    QTest::newRow("uuid compared exactly") << -1 << true << true << "a"
                                           << "Connected" << int(PillKind::ok);
    // pill() turns the empty text into nullopt, which never equals a uuid, so a run without a
    // known drive marks no card as in use.
    QTest::newRow("connected, not eligible") << -1 << true << true << ""
                                             << "Connected" << int(PillKind::ok);
    QTest::newRow("idle") << 1 << true << false << "A"
                          << "Connected" << int(PillKind::ok);
  }
  void pill() {
    QFETCH(int, markerOK);
    QFETCH(bool, connected);
    QFETCH(bool, running);
    QFETCH(QString, connectedUUID);
    QFETCH(QString, text);
    QFETCH(int, kind);
    // The braces fill DrivePillInputs in the order its fields are declared; reordering that struct
    // would silently swap `connected` and `isRunning` here, both being bool.
    const PillText got = drivePill(
        {markerOK < 0 ? std::nullopt : std::optional<bool>(markerOK == 1), connected, running,
         connectedUUID.isEmpty() ? std::nullopt : std::optional<QString>(connectedUUID), "A"});
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
    QCOMPARE(got, (PillText{text, PillKind(kind)}));
  }

  void space() {
    const double now = 1'765'880'100;  // 2025-12-16 10:15 UTC
    // The library dates from an hour before `now`, 09:15 UTC on the same day, hence "today" below.
    // The used share is (1000 − 250) ÷ 1000 = 0.75.
    DriveSpace s =
        driveSpace(250'000'000'000, 1'000'000'000'000, now - 3600, true, now, kLocale, kZone);
    QCOMPARE(s.used, std::optional<double>(0.75));
    QCOMPARE(s.sizes, QString("250 GB free of 1 TB"));
    QVERIFY2(s.backedUp.startsWith("Backed up today at "), qPrintable(s.backedUp));
    s = driveSpace(2'000, 1'000, std::nullopt, true, now, kLocale, kZone);  // free above total
    // (1000 − 2000) ÷ 1000 = −1: the share is passed on unclamped, because limiting it is the
    // meter's job.
    QVERIFY(*s.used < 0);
    QCOMPARE(s.backedUp, QString("No backups yet"));
    // One missing size is enough to drop the space line and fall back to the status text.
    QCOMPARE(driveSpace(std::nullopt, 1'000, {}, true, now).status, QString("Connected"));
    QCOMPARE(driveSpace(0, 0, {}, false, now).status,
             QString("Connect it to bring it up to date."));
    QCOMPARE(driveSpace(0, 0, {}, false, now).used, std::nullopt);
  }
};

QTEST_APPLESS_MAIN(DriveRulesTest)
#include "drive_rules_test.moc"
