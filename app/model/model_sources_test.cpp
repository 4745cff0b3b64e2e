// Source changes through the model with the real simulated engine: the texts
// of each change, the engine's refusal, and the guards against overlapping
// work (which also hold back removing recovery points).
#include <QSignalSpy>

#include "model_fixture.h"
#include "testing/engine_children.h"
#include "testing/stopped_run.h"

namespace {

const QString waitText = "Wait for the current backup to finish.";

QStringList sourceStates(const QList<SourceRow>& rows) {
  QStringList out;
  for (const SourceRow& row : rows) out << row.name + (row.enabled ? " on" : " off");
  return out;
}

SourceRow named(const QString& name) {
  SourceRow row;
  row.name = name;
  return row;
}

}  // namespace

class ModelSourcesTest : public QObject {
  Q_OBJECT

 private slots:
  void sourcesAreAddedTurnedOffAndOnAndRemoved() {
    ModelFixture f;
    const auto model = f.model();
    const QString photos = f.home + "/Pictures";
    ModelFixture::write(photos + "/a.jpg", "alpha");
    // The engine keeps at least one source enabled: Documents stays on.
    f.addFolderSource("Documents", f.home + "/Documents");
    struct Step {
      std::function<void()> action;
      QString message;
      QStringList sources;
    };
    const QList<Step> steps = {
        {[&] { model->addSource("Photos", "folder", photos); },
         "Photos was added.",
         {"Documents on", "Photos on"}},
        {[&] { model->setSource(named("Photos"), false); },
         "Photos is off. Older recovery points still have it.",
         {"Documents on", "Photos off"}},
        {[&] { model->setSource(named("Photos"), true); },
         "Photos will be backed up.",
         {"Documents on", "Photos on"}},
        {[&] { model->removeSource(named("Photos")); },
         "Photos was removed. The original and older recovery points are untouched.",
         {"Documents on"}},
    };
    for (const Step& step : steps) {
      model->setSourceError(QString("old"));
      step.action();
      QVERIFY(model->sourceBusy());
      QCOMPARE(model->sourceMessage(), std::nullopt);
      QCOMPARE(model->sourceError(), std::nullopt);
      QTRY_VERIFY_WITH_TIMEOUT(!model->sourceBusy(), 20000);
      QCOMPARE(model->sourceError().value_or(QString()), QString());
      QCOMPARE(model->sourceMessage(), step.message);
      QTRY_COMPARE_WITH_TIMEOUT(sourceStates(model->sources()), step.sources, 20000);
    }

    // The engine's refusal comes through as its own text.
    model->removeSource(named("Photos"));
    QTRY_VERIFY_WITH_TIMEOUT(!model->sourceBusy(), 20000);
    QVERIFY(model->sourceError().has_value());
    QVERIFY(!model->sourceError()->isEmpty());
    QVERIFY(*model->sourceError() != "The change could not be saved.");
    QCOMPARE(model->sourceMessage(), std::nullopt);
  }

  void aChangeWaitsForOtherWork() {
    ModelFixture f;
    const auto model = f.model();
    ModelFixture::write(f.home + "/Music/b.mp3", "beta");
    f.trustDrive();
    f.addFolderSource("Documents", f.home + "/Documents");

    // A change in flight: a second one is refused at once and the first ends
    // as it would have.
    model->addSource("Music", "folder", f.home + "/Music");
    model->setSource(named("Documents"), false);
    QCOMPARE(model->sourceError(), waitText);
    QTRY_VERIFY_WITH_TIMEOUT(!model->sourceBusy(), 20000);
    QCOMPARE(model->sourceMessage(), "Music was added.");
    QTRY_COMPARE_WITH_TIMEOUT(sourceStates(model->sources()),
                              (QStringList{"Documents on", "Music on"}), 20000);

    // A backup running: no change starts, and the engine's list stays.
    StoppedRun run(f);
    QTRY_VERIFY_WITH_TIMEOUT(run.stopped(), 60000);
    model->refresh();
    QVERIFY(model->isRunning());
    QSignalSpy busy(model.get(), &BackupModel::sourceBusyChanged);
    model->setSourceMessage(QString("unchanged"));
    for (const auto& change : std::initializer_list<std::function<void()>>{
             [&] { model->setSource(named("Documents"), false); },
             [&] { model->removeSource(named("Music")); },
             [&] { model->addSource("Films", "folder", f.home + "/Music"); }}) {
      model->setSourceError(std::nullopt);
      change();
      QCOMPARE(model->sourceError(), waitText);
    }
    QCOMPARE(model->sourceMessage(), "unchanged");
    QCOMPARE(busy.count(), 0);
    // Removing points is refused the same way, through its completion, at once.
    std::optional<QString> pruneFailure;
    QSignalSpy loading(model.get(), &BackupModel::pointsLoadingChanged);
    model->prune(1, "token",
                 [&](const std::optional<QString>& failure, bool) { pruneFailure = failure; });
    QCOMPARE(pruneFailure, waitText);
    QCOMPARE(loading.count(), 0);
    // The list the engine gives after the refusals.
    EngineAnswers listed(f.resources + "/halvorn-engine", "sources");
    model->refreshSources();
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 20000);
    QCOMPARE(sourceStates(model->sources()), (QStringList{"Documents on", "Music on"}));
  }
};

QTEST_GUILESS_MAIN(ModelSourcesTest)
#include "model_sources_test.moc"
