// When a short engine action counts as failed, and which text it reports.
#include <QJsonDocument>
#include <QTest>

#include "engine_outcome.h"

// Checks failureOf, failureSentence and pruneCutShort mostly against whole sentences, so a change
// of wording there must be repeated here. For the first two, a slot ending in _data fills a table,
// and Qt Test runs the slot of the same name once for each row.
class EngineOutcomeTest : public QObject {
  Q_OBJECT

 private slots:
  void successNeedsStatusZeroAndOkTrue_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");  // empty: no answer line
    QTest::addColumn<QString>("failure");    // null: success
    QTest::newRow("ok") << 0 << QByteArray(R"({"ok": true})") << QString();
    QTest::newRow("ok false, no error") << 0 << QByteArray(R"({"ok": false})") << "fallback";
    QTest::newRow("ok false with error")
        << 0 << QByteArray(R"({"ok": false, "error": "No such source"})") << "No such source";
    // A true "ok" does not outweigh a non-zero status, and without an "error" text the fallback is
    // reported.
    QTest::newRow("ok true, status 1") << 1 << QByteArray(R"({"ok": true})") << "fallback";
    QTest::newRow("ok as text") << 0 << QByteArray(R"({"ok": "true"})") << "fallback";
    QTest::newRow("no answer") << 0 << QByteArray() << "fallback";
    // The number 5 is not turned into the text "5"; answerError accepts only a JSON string.
    QTest::newRow("error not a text")
        << 2 << QByteArray(R"({"ok": false, "error": 5})") << "fallback";
  }
  void successNeedsStatusZeroAndOkTrue() {
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, failure);
    // Parsing empty bytes would give an object that is present but empty, a different case, so the
    // row without an answer needs nullopt set explicitly.
    const std::optional<QJsonObject> object =
        answer.isEmpty() ? std::nullopt
                         : std::optional<QJsonObject>(QJsonDocument::fromJson(answer).object());
    const std::optional<QString> got = failureOf(status, object, "fallback");
    QCOMPARE(got.value_or(QString()), failure);
    // QCOMPARE holds null and empty texts equal, so this check is what tells a success from a
    // failure whose text is empty.
    QCOMPARE(got.has_value(), !failure.isNull());
  }

  // The state folder that cannot be written is told by its cause, with the
  // folder; other texts stay as the engine wrote them.
  void failureSentences_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("sentence");
    // The rows below add literal errno numbers, so they hold where ENOSPC is 28, EPERM is 1 and
    // EROFS is 30.
    const QString head = "Cannot write to the state folder '/home/a/State': ";
    QTest::newRow("full") << head + "[Errno 28] No space left on device"
                          << "The computer's disk is full: Halvorn Backup has no room for its "
                             "records in \u201C/home/a/State\u201D. Free up space on that disk, "
                             "then try again.";
    QTest::newRow("immutable") << head + "[Errno 1] Operation not permitted"
                               << "Halvorn Backup isn't allowed to change its records in "
                                  "\u201C/home/a/State\u201D (Operation not permitted). Check "
                                  "that folder's permissions, then try again.";
    QTest::newRow("read-only") << head + "[Errno 30] Read-only file system"
                               << "The disk that holds Halvorn Backup's records in "
                                  "\u201C/home/a/State\u201D is read-only. Make it writable, "
                                  "then try again.";
    QTest::newRow("other cause") << head + "[Errno 5] Input/output error"
                                 << "Halvorn Backup couldn't write its records in "
                                    "\u201C/home/a/State\u201D: Input/output error.";
    // The folder has to end at the quote before ": [Errno", not at the one inside the name.
    QTest::newRow("a quote in the path")
        << "Cannot write to the state folder '/a/it's': [Errno 28] No space left on device"
        << "The computer's disk is full: Halvorn Backup has no room for its records in "
           "\u201C/a/it's\u201D. Free up space on that disk, then try again.";
    QTest::newRow("anything else") << "Music: source folder is unavailable"
                                   << "Music: source folder is unavailable";
  }
  void failureSentences() {
    QFETCH(QString, engine);
    // QTEST compares the result with the current row's "sentence" column, so that column needs no
    // QFETCH.
    QTEST(failureSentence(engine), "sentence");
  }

  // A prune cut short counts the removals that ended: each progress line
  // but the last.
  void pruneCutShortCounts() {
    const QString a = "Removing recovery point A", b = "Removing recovery point B";
    const QString head =
        "\u201COffice\u201D was disconnected while recovery points were being removed";
    // With no progress text the subtraction gives -1, which must be reported as none removed.
    QCOMPARE(pruneCutShort("Office", {}),
             head +
                 ", before any was removed. The points it had set aside are removed by the "
                 "next clean-up or backup on this drive.");
    // One removal begun but not known to have ended reads the same as none begun.
    QCOMPARE(pruneCutShort("Office", {a}), pruneCutShort("Office", {}));
    QCOMPARE(pruneCutShort("Office", {a, b}),
             head +
                 ". 1 point was removed; the rest are removed by the next clean-up or backup "
                 "on this drive.");
    // Texts are counted, not distinct points: the repeated A makes three begun and so two removed.
    // An empty drive name gives the unquoted "The drive".
    QVERIFY(pruneCutShort("", {a, b, a}).startsWith("The drive was disconnected"));
    QVERIFY(pruneCutShort("", {a, b, a}).contains(". 2 points were removed;"));
  }
};

// The tested functions need no GUI, so this main creates a QCoreApplication and the test runs
// without a display.
QTEST_GUILESS_MAIN(EngineOutcomeTest)
#include "engine_outcome_test.moc"
