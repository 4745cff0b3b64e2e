/*
 * Checks the labels and pill kinds of run states, starting from the status word. Each row's word
 * goes through RunStatus::stateOf first, so the tables cover the parsing of the word together with
 * the mapping in Format. A change to either side can therefore fail a row here.
 */
#include "format.h"

#include <QtTest>

class FormatTest : public QObject {
  Q_OBJECT
 private slots:
  void runLabel_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("label");
    QTest::newRow("completed") << "completed"
                               << "New backup";
    QTest::newRow("unchanged") << "unchanged"
                               << "Unchanged";
    QTest::newRow("verified") << "verified"
                              << "Test passed";
    QTest::newRow("running") << "running"
                             << "Running";
    QTest::newRow("failed") << "failed"
                            << "Failed";
    QTest::newRow("interrupted") << "interrupted"
                                 << "Interrupted";
    // An empty word has no letters to capitalise, so the label stays empty rather than gaining a
    // placeholder.
    QTest::newRow("empty") << ""
                           << "";
    // Were the word matched regardless of case, the label would be "New backup"; it comes back as
    // itself, through the capitalising fallback.
    QTest::newRow("case-sensitive") << "Completed"
                                    << "Completed";
    // The fallback also lowers the letters after the first, not only raises the first.
    QTest::newRow("upper case") << "PARTIAL"
                                << "Partial";
    QTest::newRow("each word") << "not-run yet"
                               << "Not-Run Yet";
  }
  void runLabel() {
    QFETCH(QString, status);
    QFETCH(QString, label);
    QCOMPARE(Format::runLabel(RunStatus::stateOf(status), status), label);
  }

  void runKind_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("kind");
    // The status word doubles as the row's name, so a failure shows which word was mapped wrongly.
    const auto row = [](const char* s, PillKind k) { QTest::newRow(s) << QString(s) << int(k); };
    row("completed", PillKind::ok);
    row("unchanged", PillKind::ok);
    row("verified", PillKind::ok);
    row("running", PillKind::active);
    row("cancelled", PillKind::off);
    row("skipped", PillKind::off);
    row("busy", PillKind::off);
    row("failed", PillKind::warn);
    row("partial", PillKind::warn);
    row("disconnected", PillKind::warn);
    row("interrupted", PillKind::warn);
    // With a capital the word is not the completed state, so it warns instead of showing ok; the
    // empty word below does the same.
    row("Completed", PillKind::warn);
    row("", PillKind::warn);
  }
  void runKind() {
    QFETCH(QString, status);
    QFETCH(int, kind);
    QCOMPARE(int(Format::runKind(RunStatus::stateOf(status))), kind);
  }
};

QTEST_APPLESS_MAIN(FormatTest)
#include "format_test.moc"
