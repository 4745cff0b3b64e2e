// Recovery points through the model after real backups of the simulated
// engine: the list, what the app reads from the drive itself, the tested
// mark, and a planned prune.
#include "testing/engine_children.h"

#include <QJsonArray>

#include "model_fixture.h"

namespace {

// The model's points against the engine's own answer, leaving out the drive's
// free space, which moves with everything else on the machine.
void compareWithEngine(const std::optional<PointsInfo>& model, const QJsonObject& engine) {
  QVERIFY(model.has_value());
  const PointsInfo expected(engine);
  QCOMPARE(model->points, expected.points);
  QCOMPARE(model->current, expected.current);
  QCOMPARE(model->latestStored, expected.latestStored);
  QCOMPARE(model->drive, expected.drive);
}

QStringList pointIDs(const std::optional<PointsInfo>& info) {
  QStringList out;
  if (info)
    for (const PointRow& row : info->points) out << row.id;
  return out;
}

// The engine's own "points" answer for the fixture's state folder.
QJsonObject enginePoints(const ModelFixture& f) {
  QProcess p;
  p.start(f.resources + "/halvorn-engine", f.engineArguments({"points"}));
  p.waitForFinished(120000);
  return QJsonDocument::fromJson(p.readAllStandardOutput().trimmed().split('\n').last()).object();
}

}  // namespace

class ModelPointsTest : public QObject {
  Q_OBJECT

 private slots:
  void pointsFollowTheEngineThroughAPrune() {
    ModelFixture f;
    const auto model = f.model();
    model->refreshPoints();  // no trusted drive: nothing, and no engine call
    QVERIFY(!model->pointsLoading());
    QCOMPARE(model->points(), std::nullopt);

    const QString docs = f.home + "/Documents";
    f.trustDrive();
    f.addFolderSource("Documents", docs);
    for (const char* content : {"one", "two", "three"}) {
      ModelFixture::write(docs + "/b.txt", content);
      QCOMPARE(f.engine({"run"}), 0);
    }
    model->refreshDrives();
    QTRY_VERIFY_WITH_TIMEOUT(model->connectedDrive().has_value(), 20000);
    model->refresh();

    model->refreshPoints();
    model->refreshPoints();  // one query at a time: this one follows the first
    QVERIFY(model->pointsLoading());
    QTRY_VERIFY_WITH_TIMEOUT(!model->pointsLoading(), 20000);
    QCOMPARE(model->pointsError(), std::nullopt);
    compareWithEngine(model->points(), enginePoints(f));
    if (QTest::currentTestFailed()) return;
    const QStringList ids = pointIDs(model->points());
    QCOMPARE(ids.size(), 3);

    // What the app reads itself: the newest point's manifest, its item on the
    // drive and the run that made it.
    const PointRow newest =
        *std::find_if(model->points()->points.begin(), model->points()->points.end(),
                      [](const PointRow& p) { return p.current; });
    const QList<ManifestItem> items = model->manifest(newest);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0].name, "Documents");
    const std::optional<QString> place = model->url(items[0]);
    QVERIFY(place && QFileInfo(*place).isDir());
    QCOMPARE(model->runForPoint(newest.id)->runID, newest.id);
    QVERIFY(!model->tested(newest));
    QCOMPARE(f.engine({"audit"}), 0);
    model->refresh();
    QVERIFY(model->tested(newest));
    for (const PointRow& older : model->points()->points)
      if (!older.current) QVERIFY(!model->tested(older));

    // Keep one: the plan names older points (which ones depends on what the
    // points share on the drive) and a token; the prune removes those.
    std::optional<QJsonObject> plan;
    std::optional<QString> planFailure = QString("not called");
    model->planPrune(
        1, [&](const std::optional<QJsonObject>& answer, const std::optional<QString>& failure) {
          plan = answer;
          planFailure = failure;
        });
    QTRY_VERIFY_WITH_TIMEOUT(plan || planFailure != "not called", 20000);
    QCOMPARE(planFailure, std::nullopt);
    QStringList planned;
    for (const QJsonValue& row : plan->value("remove").toArray()) planned << row.toString();
    QVERIFY(!planned.isEmpty());
    QVERIFY(!planned.contains(newest.id));

    std::optional<QString> pruneFailure = QString("not called");
    model->prune(1, plan->value("token").toString(),
                 [&](const std::optional<QString>& failure) { pruneFailure = failure; });
    QTRY_VERIFY_WITH_TIMEOUT(pruneFailure != "not called", 60000);
    QCOMPARE(pruneFailure, std::nullopt);
    QStringList kept = ids;
    for (const QString& id : planned) kept.removeAll(id);
    QTRY_COMPARE_WITH_TIMEOUT(pointIDs(model->points()), kept, 20000);
    compareWithEngine(model->points(), enginePoints(f));
    if (QTest::currentTestFailed()) return;

    // The engine's refusal reaches the caller as its own text.
    model->prune(0, plan->value("token").toString(),
                 [&](const std::optional<QString>& failure) { pruneFailure = failure; });
    QTRY_VERIFY_WITH_TIMEOUT(pruneFailure != std::nullopt, 60000);
    QCOMPARE(pruneFailure, "Keep at least 1 recovery point");
  }

  // A refresh asked for while a query runs is not lost: the query under way
  // read the drive before the change, so the model asks once more.
  void aRefreshDuringAQueryRunsWhenItEnds() {
    ModelFixture f;
    const QString docs = f.home + "/Documents";
    f.trustDrive();
    f.addFolderSource("Documents", docs);
    QCOMPARE(f.engine({"run"}), 0);
    const auto model = f.model();
    model->refreshDrives();
    QTRY_VERIFY_WITH_TIMEOUT(model->connectedDrive().has_value(), 20000);

    model->refreshPoints();
    QVERIFY(model->pointsLoading());
    // The query answers with one point while its completion waits for the
    // event loop; then a second backup publishes another point.
    // The event loop does not run meanwhile, so the answer stays unhandled.
    awaitChildrenEnded();
    QCOMPARE(liveChildren(), 0);
    ModelFixture::write(docs + "/b.txt", "changed");
    QCOMPARE(f.engine({"run"}), 0);
    QVERIFY(model->pointsLoading());
    model->refreshPoints();

    QTRY_COMPARE_WITH_TIMEOUT(pointIDs(model->points()).size(), 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!model->pointsLoading(), 20000);
    QCOMPARE(pointIDs(model->points()).size(), 2);
    compareWithEngine(model->points(), enginePoints(f));
  }
};

QTEST_GUILESS_MAIN(ModelPointsTest)
#include "model_points_test.moc"
