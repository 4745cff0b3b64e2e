// The command menu's enabling and the status icon, as tables over the
// model's state.
#include "scene_rules.h"

#include <QtTest>

// Table-driven checks: each _data slot fills the rows, and the slot of the same name runs once per
// row. The functions under test need no application object or model.
class SceneRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void commandMenu_data() {
    QTest::addColumn<bool>("isRunning");
    QTest::addColumn<bool>("usbConnected");
    QTest::addColumn<int>("canCancel");  // -1 no run record, else the record's flag
    QTest::addColumn<bool>("restoreBusy");
    QTest::addColumn<QString>("enabled");  // B back up, T test, E eject, C cancel, Q quit
    // Each expected string lists its letters in the order B, T, E, C, Q, because the test builds
    // its own string in that order and compares the text exactly.
    QTest::newRow("idle with a drive") << false << true << 0 << false << "BTEQ";
    QTest::newRow("idle without a trusted drive") << false << false << -1 << false << "BTQ";
    // The record's flag alone must not enable C; the run has to be going on too.
    QTest::newRow("idle, stale record may cancel") << false << true << 1 << false << "BTEQ";
    QTest::newRow("running, cancellable") << true << true << 1 << false << "C";
    QTest::newRow("publishing: record says no") << true << true << 0 << false << "";
    QTest::newRow("launching without a record") << true << true << -1 << false << "";
    QTest::newRow("ejecting, finished record") << true << true << 0 << false << "";
    // Cancelling does not depend on the drive, so C stays on with usbConnected false.
    QTest::newRow("running without the drive mounted") << true << false << 1 << false << "C";
    // A copying restore takes away only Q; the other idle items stay as they were.
    QTest::newRow("restore copying: no quit") << false << true << 0 << true << "BTE";
  }
  void commandMenu() {
    QFETCH(bool, isRunning);
    QFETCH(bool, usbConnected);
    QFETCH(int, canCancel);
    QFETCH(bool, restoreBusy);
    QFETCH(QString, enabled);
    // The int column carries three cases into the optional: -1 becomes nullopt, 0 becomes false
    // and 1 becomes true.
    const CommandMenu menu = CommandMenu::enabling(
        {isRunning, usbConnected,
         canCancel < 0 ? std::nullopt : std::optional<bool>(canCancel == 1), restoreBusy});
    QString got;
    if (menu.backUpNow) got += 'B';
    if (menu.testRestore) got += 'T';
    if (menu.ejectDrive) got += 'E';
    if (menu.cancelSafely) got += 'C';
    if (menu.quit) got += 'Q';
    QCOMPARE(got, enabled);
  }

  void icon_data() {
    QTest::addColumn<bool>("isRunning");
    QTest::addColumn<bool>("isAttention");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("running wins over attention") << true << true << "arrow.triangle.2.circlepath";
    QTest::newRow("running") << true << false << "arrow.triangle.2.circlepath";
    QTest::newRow("attention") << false << true << "exclamationmark.triangle";
    QTest::newRow("calm: the mark") << false << false << "";
  }
  void icon() {
    QFETCH(bool, isRunning);
    QFETCH(bool, isAttention);
    QFETCH(QString, symbol);
    const StatusIcon icon = statusIcon(isRunning, isAttention);
    QCOMPARE(statusIconSymbol(icon), symbol);
    // Ties the empty symbol to the mark alone, so a syncing or warning icon that lost its symbol
    // name would fail here.
    QCOMPARE(icon == StatusIcon::mark, symbol.isEmpty());
  }
};

QTEST_APPLESS_MAIN(SceneRulesTest)
#include "scene_rules_test.moc"
