// The other drives' points queries: one query per drive at a time, a drive
// asked for again while its query runs asked once more after it, and the
// answers kept only for drives that are still others when they come.
#include <QJsonArray>
#include <QTest>

#include "other_drives_points.h"

namespace {

QJsonObject answer(const QString& drive) {
  return {{"ok", true}, {"drive", drive}, {"points", QJsonArray{}}};
}

// The drives as a test sets them, and the queries that run.
struct Drives {
  QStringList others;
  QStringList stillOthers;
  QList<QPair<QString, EngineCompletion>> running;

  OtherDrivesPoints::Drives hooks() {
    return {[this] { return others; },
            [this](const QString& uuid) { return stillOthers.contains(uuid); },
            [this](const QString& uuid, EngineCompletion answered) {
              running.append({uuid, std::move(answered)});
            }};
  }
  QStringList asked() const {
    QStringList uuids;
    for (const auto& query : running) uuids << query.first;
    return uuids;
  }
  // Ends the oldest running query of `uuid` with `status` and its answer.
  void end(const QString& uuid, int status = 0) {
    for (int i = 0; i < running.size(); ++i) {
      if (running[i].first != uuid) continue;
      const EngineCompletion answered = running.takeAt(i).second;
      answered(status, answer(uuid));
      return;
    }
    QFAIL("no query of that drive runs");
  }
};

QStringList keys(const OtherDrivesPoints& points) {
  return points.byDrive().keys();
}

}  // namespace

class OtherDrivesPointsTest : public QObject {
  Q_OBJECT

 private slots:
  void oneQueryPerDriveAndOneMoreWhenAskedAgain() {
    PublishedContent content([] {});
    Drives drives{{"A", "B"}, {"A", "B"}, {}};
    OtherDrivesPoints points(content, drives.hooks());
    points.refresh();
    QCOMPARE(drives.asked(), (QStringList{"A", "B"}));
    // Asked twice more while both run: each is asked once more, after its
    // own answer, and no answer makes the other drive's query run again.
    points.refresh();
    points.refresh();
    QCOMPARE(drives.asked(), (QStringList{"A", "B"}));
    drives.end("B");
    QCOMPARE(drives.asked(), (QStringList{"A", "B"}));
    drives.end("A");
    QCOMPARE(drives.asked(), (QStringList{"B", "A"}));
    drives.end("B");
    QCOMPARE(drives.asked(), QStringList{"A"});
    drives.end("A");
    QVERIFY(drives.running.isEmpty());
    QCOMPARE(keys(points), (QStringList{"A", "B"}));
    QCOMPARE(points.byDrive()["A"].drive, "A");
  }

  void answersAreKeptOnlyForDrivesStillOthers() {
    PublishedContent content([] {});
    Drives drives{{"A", "B"}, {"A", "B"}, {}};
    OtherDrivesPoints points(content, drives.hooks());
    points.refresh();
    drives.end("A");
    drives.end("B");
    QCOMPARE(keys(points), (QStringList{"A", "B"}));
    // A became the drive shown while its new query ran; B's query failed.
    points.refresh();
    drives.stillOthers = {"B"};
    drives.end("A");
    drives.end("B", 1);
    QVERIFY(keys(points).isEmpty());
    QVERIFY(drives.running.isEmpty());
    // A refresh forgets the drives that are no longer others before asking.
    drives.stillOthers = {"A", "B"};
    points.refresh();
    drives.end("A");
    drives.end("B");
    drives.others = {"B"};
    points.refresh();
    QCOMPARE(keys(points), QStringList{"B"});
    QCOMPARE(drives.asked(), QStringList{"B"});
    drives.end("B");
  }

  void theMapIsContent() {
    int announced = 0;
    PublishedContent content([&] { ++announced; });
    Drives drives{{"A"}, {"A"}, {}};
    OtherDrivesPoints points(content, drives.hooks());
    points.refresh();
    QCOMPARE(announced, 0);
    drives.end("A");
    QCOMPARE(announced, 1);
    // The same answer again changes nothing.
    points.refresh();
    drives.end("A");
    QCOMPARE(announced, 1);
  }
};

QTEST_GUILESS_MAIN(OtherDrivesPointsTest)
#include "other_drives_points_test.moc"
