// Recovery points through the model after real backups of the simulated
// engine: the list, what the app reads from the drive itself, the tested
// mark, a planned prune, and one that the drive's unplugging cuts short.
#include "testing/engine_children.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <ctime>
#include <signal.h>

#include "model_fixture.h"
#include "platform/simulated_volume_monitor.h"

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

// The live child of this process that runs the engine action `action`.
pid_t engineChild(const QString& action) {
  for (const pid_t pid : liveChildPids()) {
    QFile cmdline(QString("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly)) continue;
    const QList<QByteArray> words = cmdline.readAll().split('\0');
    if (words.size() > 1 && words[0].endsWith("/halvorn-engine") && words[1] == action.toUtf8())
      return pid;
  }
  return 0;
}

}  // namespace

class ModelPointsTest : public QObject {
  Q_OBJECT

 private slots:
  // Free Up Space keeping 1 of 5 points, the drive unplugged while the
  // engine sets the other 4 aside and removes them: the failure says the
  // drive was disconnected, how many points were removed (as the drive
  // shows once it is back), and that the rest is finished by the next
  // backup, which does so.
  void aPruneCutShortByAnUnplug() {
    ModelFixture f;
    AppPlatform platform = f.platform.make({"halvorn-backup-sim", "--state", f.state}, f.resources,
                                           f.root.filePath("default-state"));
    platform.volumes = std::make_unique<SimulatedVolumeMonitor>(f.volumesFile);
    const auto model = std::make_unique<BackupModel>(std::move(platform));
    const QString docs = f.home + "/Documents";
    f.trustDrive();
    f.addFolderSource("Documents", docs);
    // Each point holds its own copy, large enough that removing one takes a
    // while.
    for (int i = 0; i < 1500; ++i)
      ModelFixture::write(docs + QString("/many/%1/%2.txt").arg(i % 30).arg(i), "x");
    // A point's id begins with the second its run started and the plan keeps
    // the greatest ids, so each run starts in a second of its own: the newest
    // point is then the one kept.
    for (int point = 0; point < 5; ++point) {
      ModelFixture::write(docs + "/b.txt", QByteArray::number(point));
      const std::time_t started = std::time(nullptr);
      QCOMPARE(f.engine({"run"}), 0);
      QVERIFY(QTest::qWaitFor([&] { return std::time(nullptr) > started; }, 5000));
    }
    model->refreshDrives();
    QTRY_VERIFY_WITH_TIMEOUT(model->connectedDrive().has_value(), 20000);
    std::optional<QJsonObject> plan;
    model->planPrune(1, [&](const std::optional<QJsonObject>& answer,
                            const std::optional<QString>&) { plan = answer; });
    QTRY_VERIFY_WITH_TIMEOUT(plan, 60000);
    QCOMPARE(plan->value("remove").toArray().size(), 4);

    std::optional<QString> failure = QString("not called");
    bool cutShort = false;
    model->prune(1, plan->value("token").toString(),
                 [&](const std::optional<QString>& text, bool shortened) {
                   failure = text;
                   cutShort = shortened;
                 });
    // Stopped once it has set the 4 points aside and removed the first,
    // then unplugged.
    const pid_t engine = engineChild("prune");
    QVERIFY(engine > 0);
    const QDir points(f.drive + "/Halvorn Backup/Points");
    const auto aside = [&] {
      return int(points.entryList({".removing-*"}, QDir::Dirs | QDir::Hidden).size());
    };
    QElapsedTimer waited;
    waited.start();
    while (!(points.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == 1 && aside() < 4) &&
           waited.elapsed() < 60000) {
    }
    QCOMPARE(::kill(engine, SIGSTOP), 0);
    const bool unfinished = aside() > 1;
    QVERIFY(QDir().rename(f.drive, f.drive + ".unplugged"));
    QCOMPARE(::kill(engine, SIGCONT), 0);
    QVERIFY2(unfinished, "the prune ended before the drive could be unplugged");
    QTRY_VERIFY_WITH_TIMEOUT(failure != "not called", 60000);

    QVERIFY(QDir().rename(f.drive + ".unplugged", f.drive));
    const int removed = 4 - aside();
    QVERIFY(removed >= 1 && removed < 4);
    QVERIFY(cutShort);
    QVERIFY(failure);
    const QString count = removed == 1 ? QString("1 point was removed")
                                       : QString("%1 points were removed").arg(removed);
    QCOMPARE(*failure,
             "\u201COffice\u201D was disconnected while recovery points were being removed. " +
                 count + "; the rest are removed by the next clean-up or backup on this drive.");

    QCOMPARE(f.engine({"run"}), 0);
    QVERIFY(points.entryList({".removing-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
  }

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
    const QList<ManifestItem> items = model->libraries().manifest(newest);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0].name, "Documents");
    const std::optional<QString> place = model->libraries().url(items[0]);
    QVERIFY(place && QFileInfo(*place).isDir());
    QCOMPARE(model->runForPoint(newest.id)->runID, newest.id);
    QVERIFY(model->pointVerdict(newest) != TestVerdict::passed);
    QCOMPARE(f.engine({"audit"}), 0);
    model->refresh();
    QCOMPARE(model->pointVerdict(newest), TestVerdict::passed);
    for (const PointRow& older : model->points()->points)
      if (!older.current) QVERIFY(model->pointVerdict(older) != TestVerdict::passed);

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
                 [&](const std::optional<QString>& failure, bool) { pruneFailure = failure; });
    QTRY_VERIFY_WITH_TIMEOUT(pruneFailure != "not called", 60000);
    QCOMPARE(pruneFailure, std::nullopt);
    QStringList kept = ids;
    for (const QString& id : planned) kept.removeAll(id);
    QTRY_COMPARE_WITH_TIMEOUT(pointIDs(model->points()), kept, 20000);
    compareWithEngine(model->points(), enginePoints(f));
    if (QTest::currentTestFailed()) return;

    // The engine's refusal reaches the caller as its own text.
    model->prune(0, plan->value("token").toString(),
                 [&](const std::optional<QString>& failure, bool) { pruneFailure = failure; });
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
