// When a short engine action counts as failed, and which text it reports.
#include <QJsonDocument>
#include <QTest>

#include "engine_outcome.h"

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
    QTest::newRow("ok true, status 1") << 1 << QByteArray(R"({"ok": true})") << "fallback";
    QTest::newRow("ok as text") << 0 << QByteArray(R"({"ok": "true"})") << "fallback";
    QTest::newRow("no answer") << 0 << QByteArray() << "fallback";
    QTest::newRow("error not a text")
        << 2 << QByteArray(R"({"ok": false, "error": 5})") << "fallback";
  }
  void successNeedsStatusZeroAndOkTrue() {
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, failure);
    const std::optional<QJsonObject> object =
        answer.isEmpty() ? std::nullopt
                         : std::optional<QJsonObject>(QJsonDocument::fromJson(answer).object());
    const std::optional<QString> got = failureOf(status, object, "fallback");
    QCOMPARE(got.value_or(QString()), failure);
    QCOMPARE(got.has_value(), !failure.isNull());
  }
};

QTEST_GUILESS_MAIN(EngineOutcomeTest)
#include "engine_outcome_test.moc"
