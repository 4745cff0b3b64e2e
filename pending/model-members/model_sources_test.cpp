// Sources, recovery points and pruning through the model, with the real
// simulated engine on a simulated drive.
#include <QSignalSpy>

#include "model_fixture.h"
#include "testing/stopped_run.h"

namespace {

const QString waitText = "Wait for the current backup to finish.";

QStringList sourceStates(const QList<SourceRow>& rows) {
  QStringList out;
  for (const SourceRow& row : rows) out << row.name + (row.enabled ? " on" : " off");
  return out;
}

}  // namespace

class ModelSourcesTest : public QObject {
  Q_OBJECT

 private slots:
  void sourcesAreAddedTurnedOffAndOnAndRemoved() {
    ModelFixture f;
    const auto model = f.model();
    const QString docs = f.home + "/Documents";
    ModelFixture::write(docs + "/a.txt", "alpha");
    struct Step {
      std::function<void()> action;
      QString message;
      QStringList sources;
    };
    SourceRow photos;
    photos.name = "Photos";
    const QList<Step> steps = {
        {[&] { model->addSource("Photos", "folder", docs); }, "Photos was added.", {"Photos on"}},
        {[&] { model->setSource(photos, false); }, "Photos is off. Older recovery points still have it.", {"Photos off"}},
        {[&] { model->setSource(photos, true); }, "Photos will be backed up.", {"Photos on"}},
        {[&] { model->removeSource(photos); },
         "Photos was removed. The original and older recovery points are untouched.", {}},
    };
    for (const Step& step : steps) {
      step.action();
      QVERIFY(model->sourceBusy());
      QVERIFY(!model->sourceMessage());
      QTRY_VERIFY_WITH_TIMEOUT(!model->sourceBusy(), 20000);
      QCOMPARE(model->sourceError(), std::nullopt);
      QCOMPARE(model->sourceMessage(), step.message);
      QTRY_COMPARE_WITH_TIMEOUT(sourceStates(model->sources()), step.sources, 20000);
    }

    // The engine's refusal comes through as its text; the list is fetched again.
    model->removeSource(photos);
    QTRY_VERIFY_WITH_TIMEOUT(!model->sourceBusy(), 20000);
    QVERIFY(model->sourceError().has_value());
    QVERIFY(!model->sourceError()->isEmpty());
    QCOMPARE(model->sourceMessage(), std::nullopt);
  }

  void aChangeWaitsForABusyModel() {
    ModelFixture f;
    const auto model = f.model();
    ModelFixture::write(f.home + "/Documents/a.txt", "alpha");
    QCOMPARE(f.engine({"trust", "--uuid", ModelFixture::driveUUID, "--name", "Office"}), 0);
    QCOMPARE(f.engine({"add-source", "--name", "Documents", "--type", "folder", "--path", f.home + "/Documents"}), 0);
    model->refreshSources();
    QTRY_COMPARE_WITH_TIMEOUT(model->sources().size(), 1, 20000);

    // A change in flight: a second one is refused at once.
    model->addSource("Music", "folder", f.home + "/Documents");
    model->setSource(model->sources()[0], false);
    QCOMPARE(model->sourceError(), waitText);
    QTRY_VERIFY_WITH_TIMEOUT(!model->sourceBusy(), 20000);
    QCOMPARE(model->sourceMessage(), "Music was added.");

    // A backup running: no engine call, the sources stay as they are.
    StoppedRun run(f);
    QTRY_VERIFY_WITH_TIMEOUT(run.stopped(), 60000);
    model->refresh();
    QVERIFY(model->isRunning());
    QSignalSpy busy(model.get(), &BackupModel::sourceBusyChanged);
    model->setSourceMessage(QString("unchanged"));
    model->setSource(model->sources()[0], false);
    model->removeSource(model->sources()[0]);
    model->addSource("Films", "folder", f.home + "/Documents");
    QCOMPARE(model->sourceError(), waitText);
    QCOMPARE(model->sourceMessage(), "unchanged");
    QCOMPARE(busy.count(), 0);
    QTest::qWait(300);
    model->refreshSources();
    QTRY_COMPARE_WITH_TIMEOUT(sourceStates(model->sources()), (QStringList{"Documents on", "Music on"}), 20000);
    // prune is refused the same way, through its completion.
    std::optional<QString> pruneAnswer;
    model->prune(1, "token", [&](const std::optional<QString>& failure) { pruneAnswer = failure; });
    QCOMPARE(pruneAnswer, waitText);
  }
};

QTEST_GUILESS_MAIN(ModelSourcesTest)
#include "model_sources_test.moc"
