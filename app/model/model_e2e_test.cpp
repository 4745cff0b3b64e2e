// The model as a new user meets it, with the real simulated engine: a fresh
// state folder and one simulated drive; the drive and the sources come from
// the engine; a backup started by the engine's command line is followed
// through run, events, activity and history; a run whose engine was killed
// shows as interrupted.
#include "model_fixture.h"
#include "testing/stopped_run.h"

class ModelEndToEndTest : public QObject {
  Q_OBJECT

 private slots:
  void followsABackupAndAKilledRun() {
    ModelFixture f;
    const auto model = f.model();
    QVERIFY(model->startedEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(model->drives().size(), 1, 20000);
    QCOMPARE(model->drives()[0].name, "Backup A");
    QVERIFY(!model->connectedDrive());

    const QString docs = f.home + "/Documents";
    ModelFixture::write(docs + "/a.txt", "alpha");
    ModelFixture::write(docs + "/sub/b.txt", "beta");
    QCOMPARE(f.engine({"trust", "--uuid", ModelFixture::driveUUID, "--name", "Office"}), 0);
    QCOMPARE(f.engine({"add-source", "--name", "Documents", "--type", "folder", "--path", docs}),
             0);
    model->refreshDrives();
    model->refreshSources();
    QTRY_VERIFY_WITH_TIMEOUT(model->connectedDrive().has_value(), 20000);
    QCOMPARE(model->connectedDrive()->name, "Office");
    QCOMPARE(model->trustedDrives().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(model->sources().size(), 1, 20000);
    QCOMPARE(model->sources()[0].displayPath(), "Documents");

    // A backup that stops itself before publishing: the model follows it.
    StoppedRun run(f);
    QTRY_VERIFY_WITH_TIMEOUT(run.stopped(), 60000);
    // The model's clock goes by the engine's, a second after the run began.
    f.platform.clock->time = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 + 1;
    f.platform.clock->fire();
    QTRY_VERIFY(model->run().has_value() && model->run()->status == "running");
    const QString runID = model->run()->runID;
    QVERIFY(model->isRunning());
    QCOMPARE(model->componentNames(), QStringList{"Documents"});
    QVERIFY(!model->events().isEmpty());
    QVERIFY(model->activity().contains("Documents"));
    QVERIFY(!model->elapsed().isEmpty());

    QCOMPARE(run.finish(), 0);
    model->refresh();
    QCOMPARE(model->run()->runID, runID);
    QCOMPARE(model->run()->status, "completed");
    QVERIFY(!model->isRunning());
    QCOMPARE(model->history().size(), 1);
    QCOMPARE(model->lastBackupRun()->runID, runID);
    QCOMPARE(model->events().last().stage, model->run()->stage);

    // A run killed while publishing leaves "running" behind: shown interrupted.
    ModelFixture::write(docs + "/c.txt", "gamma");
    QProcess killed;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVORN_SIM_KILL_AT", "copied");
    killed.setProcessEnvironment(env);
    killed.start(f.resources + "/halvorn-engine", f.engineArguments({"run"}));
    QVERIFY(killed.waitForFinished(120000));
    QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
    model->refresh();
    QVERIFY(model->run()->runID != runID);
    QCOMPARE(model->run()->status, "interrupted");
    QCOMPARE(model->run()->stage, "Previous run was interrupted");
    QVERIFY(!model->run()->canCancel);
    QCOMPARE(model->problemRun()->runID, model->run()->runID);
    QVERIFY(!model->isRunning());
    QFile status(f.state + "/status.json");
    QVERIFY(status.open(QIODevice::ReadOnly));
    QVERIFY(status.readAll().contains("\"running\""));
  }
};

QTEST_GUILESS_MAIN(ModelEndToEndTest)
#include "model_e2e_test.moc"
