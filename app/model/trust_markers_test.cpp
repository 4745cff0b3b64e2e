// The trust-marker bookkeeping: one "mark" per drive with its waiters
// answered in order, what they hear, and which drive the background marking
// takes next.
#include <QJsonDocument>
#include <QTest>

#include "trust_markers.h"

namespace {

// The letters matter: lower-casing this constant gives a different string for the same drive,
// which the tests use to check that case is ignored. Digits alone would come out unchanged.
const QString one = "AAAAAAAA-0000-0000-0000-000000000001";
const QString two = "BBBBBBBB-0000-0000-0000-000000000002";

// A row from its name and the letters of its set flags: t(rusted),
// c(onnected), e(ligible), m(arked).
DriveRow row(const QString& uuid, const QString& flags) {
  DriveRow r;
  r.uuid = uuid;
  r.name = uuid.left(4);
  // The order of the letters is free and a missing letter leaves its flag false. "tce" is the row
  // nextToAdopt accepts; adding "m" rules it out.
  r.trusted = flags.contains('t');
  r.connected = flags.contains('c');
  r.eligible = flags.contains('e');
  r.marked = flags.contains('m');
  return r;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot it is named after, which then runs once for each row.
class TrustMarkersTest : public QObject {
  Q_OBJECT

 private slots:
  void waitersOfOneDriveShareOneAction() {
    TrustMarkers markers;
    QStringList heard;
    const auto note = [&](const QString& who) {
      return [&heard, who](bool ok, const std::optional<QString>& failure) {
        // A bool passed to arg prints as 1 or 0 and a missing text as "-", so a failed call with
        // "locked" is heard as "first 0 locked".
        heard << QString("%1 %2 %3").arg(who).arg(ok).arg(failure.value_or("-"));
      };
    };
    QVERIFY(markers.wait(one, note("first")));
    QVERIFY(!markers.wait(one.toLower(), note("second")));  // the same drive in other case
    QVERIFY(markers.wait(two, note("other")));
    QVERIFY(markers.pending(one.toLower()));

    // finish has already emptied the queue when the first callback runs; the returned list keeps
    // the callbacks alive for the loop.
    for (const auto& waiter : markers.finish(one.toLower())) waiter(false, QString("locked"));
    QCOMPARE(heard, (QStringList{"first 0 locked", "second 0 locked"}));
    QVERIFY(!markers.pending(one));
    // Finishing one drive must leave the queue of the other untouched.
    QVERIFY(markers.pending(two));
    // After the end, the next waiter starts a new action.
    QVERIFY(markers.wait(one, note("later")));
    // A drive nobody waits for yields an empty list rather than an error.
    QVERIFY(markers.finish("CCCC").isEmpty());
  }

  void failureText_data() {
    QTest::addColumn<bool>("marked");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");  // empty: no answer line
    QTest::addColumn<QVariant>("failure");   // invalid: none
    // The answer carries an error text and a failing status, so the row passes only if `marked` is
    // looked at before both.
    QTest::newRow("recorded, whatever the answer")
        << true << 1 << QByteArray(R"({"ok": false, "error": "x"})") << QVariant();
    QTest::newRow("claimed success, nothing recorded")
        << false << 0 << QByteArray(R"({"ok": true})")
        << QVariant("The trust marker wasn't saved.");
    QTest::newRow("the engine's text")
        << false << 1 << QByteArray(R"({"ok": false, "error": "Drive locked"})")
        << QVariant("Drive locked");
    // Neither an answer nor status 0: no text is made up, and the result stays empty.
    QTest::newRow("failed without a text") << false << 1 << QByteArray() << QVariant();
    QTest::newRow("no answer but status 0")
        << false << 0 << QByteArray() << QVariant("The trust marker wasn't saved.");
  }
  void failureText() {
    QFETCH(bool, marked);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QVariant, failure);
    // Empty bytes become no object at all, not an empty object, so the rows without an answer
    // exercise the nullopt case.
    const std::optional<QJsonObject> object =
        answer.isEmpty() ? std::nullopt
                         : std::optional<QJsonObject>(QJsonDocument::fromJson(answer).object());
    const auto got = TrustMarkers::failure(marked, status, object);
    // Presence is compared first, because the text may be read only when there is one.
    QCOMPARE(got.has_value(), failure.isValid());
    if (got) QCOMPARE(*got, failure.toString());
  }

  void backgroundChoice_data() {
    QTest::addColumn<QList<DriveRow>>("drives");
    QTest::addColumn<QStringList>("pending");
    QTest::addColumn<QStringList>("failed");
    QTest::addColumn<QString>("chosen");  // empty: none
    QTest::newRow("first unmarked trusted drive")
        << QList<DriveRow>{row(one, "tcem"), row(two, "tce")} << QStringList{} << QStringList{}
        << two;
    // The first three rows each lack one needed flag (t, c, e) and the fourth has all three but is
    // already marked, so a condition dropped from nextToAdopt would let one of them through.
    QTest::newRow("each condition excludes")
        << QList<DriveRow>{row(one, "ce"), row(one, "te"), row(one, "tc"), row(one, "tcem")}
        << QStringList{} << QStringList{} << QString();
    // The pending UUID is lower-case and the row's is upper-case, so the skip depends on both
    // being folded.
    QTest::newRow("pending drive skipped") << QList<DriveRow>{row(one, "tce"), row(two, "tce")}
                                           << QStringList{one.toLower()} << QStringList{} << two;
    // Here the row is the lower-case one and the recorded failure upper-case, the reverse of the
    // row above.
    QTest::newRow("failed in the background: not again")
        << QList<DriveRow>{row(one.toLower(), "tce"), row(two, "tce")} << QStringList{}
        << QStringList{one} << two;
    QTest::newRow("nothing left") << QList<DriveRow>{row(one, "tce")} << QStringList{}
                                  << QStringList{one} << QString();
  }
  void backgroundChoice() {
    QFETCH(QList<DriveRow>, drives);
    QFETCH(QStringList, pending);
    QFETCH(QStringList, failed);
    QFETCH(QString, chosen);
    TrustMarkers markers;
    // wait only queues the callback; as finish isn't called, the drive stays pending for the whole
    // test.
    for (const QString& uuid : pending)
      markers.wait(uuid, [](bool, const std::optional<QString>&) {});
    for (const QString& uuid : failed) markers.failedInBackground(uuid);
    const std::optional<DriveRow> got = markers.nextToAdopt(drives);
    // nextToAdopt returns the row as given, so its UUID is upper-cased before the comparison.
    QCOMPARE(got ? got->uuid.toUpper() : QString(), chosen);
  }
};

QTEST_GUILESS_MAIN(TrustMarkersTest)
#include "trust_markers_test.moc"
