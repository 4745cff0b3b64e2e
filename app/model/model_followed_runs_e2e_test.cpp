// Runs the app follows but did not launch (started from the command line, or
// before the app was opened again), on the real simulated engine: each ends
// on screen as the app's own runs do (its outcome in place of the cancel
// request's message, the drive list asked for again); its kind is the run's
// own, not that of what the app launched last; and a dead run whose pid
// another program took is not kept running, whatever the clocks say, nor is
// time counted from a start that lies ahead of the clock. The simulated app
// follows the simulated engine under its own name too.
#include "exit_status.h"
#include "model_fixture.h"
#include "platform/app_platform.h"
#include "platform/linux_process_probe.h"
#include "testing/stopped_run.h"

namespace {

struct Followed {
  ModelFixture f;
  QString docs = f.home + "/Documents";

  // The fixture's drive trusted, a folder source, and a first backup.
  bool setUp() {
    f.trustDrive();
    f.addFolderSource("Documents", docs);
    return f.engine({"run"}) == 0;
  }
  // The model; with `systemProbe`, it tells live engines by the system's
  // processes, as the simulated app does.
  std::unique_ptr<BackupModel> model(bool systemProbe = false) {
    AppPlatform platform = f.platform.make({"halvorn-backup-sim", "--state", f.state}, f.resources,
                                           f.root.filePath("default-state"));
    if (systemProbe) platform.processes = simulatedPlatform({"halvorn-backup-sim"}).processes;
    return std::make_unique<BackupModel>(std::move(platform));
  }
};

// Refreshes (each refresh reads the state folder again) until `done` holds.
bool followUntil(BackupModel& model, const std::function<bool()>& done) {
  return QTest::qWaitFor(
      [&] {
        model.refresh();
        return done();
      },
      60000);
}

// The engine `run` has stopped itself, and the model has read its record
// and event log as they are now.
bool followStopped(BackupModel& model, const StoppedRun& run) {
  if (!followUntil(model, [&] { return run.stopped(); })) return false;
  model.refresh();
  return model.run() && model.run()->status == "running" && model.run()->pid == run.pid();
}

bool hasEvent(const BackupModel& model, const QString& stage) {
  for (const LogEvent& event : model.events())
    if (event.stage == stage) return true;
  return false;
}

}  // namespace

class FollowedRunsTest : public QObject {
  Q_OBJECT

 private slots:
  // A backup started from the command line: the app's cancel request stops
  // it and the outcome takes the waiting text's place; one that publishes a
  // point brings the drive card's last backup up to date.
  void aRunStartedElsewhereEndsOnScreen() {
    Followed s;
    QVERIFY(s.setUp());
    const auto model = s.model();
    QTRY_VERIFY_WITH_TIMEOUT(!model->drives().isEmpty() && model->drives()[0].libraryCreated,
                             20000);
    const std::optional<double> before = model->drives()[0].libraryCreated;

    // Something new to back up, so each run goes on to publish (where it
    // stops itself).
    ModelFixture::write(s.docs + "/b.txt", "beta");
    {
      StoppedRun elsewhere(s.f);
      QVERIFY(followStopped(*model, elsewhere));
      model->cancel();
      QCOMPARE(model->error(), std::optional<QString>(RunFollower::cancelRequested));
      QCOMPARE(elsewhere.finish(), int(ExitStatus::cancelled));
    }
    model->refresh();
    QCOMPARE(model->run()->status, "cancelled");
    QCOMPARE(model->error(),
             std::optional<QString>("Backup cancelled. Earlier recovery points are unchanged."));

    {
      StoppedRun elsewhere(s.f);
      QVERIFY(followStopped(*model, elsewhere));
      QCOMPARE(elsewhere.finish(), 0);
    }
    model->refresh();
    QCOMPARE(model->run()->status, "completed");
    QCOMPARE(model->lastBackupRun()->runID, model->run()->runID);
    QTRY_VERIFY_WITH_TIMEOUT(model->drives()[0].libraryCreated != before, 20000);
    QVERIFY(*model->drives()[0].libraryCreated >= model->run()->started);
  }

  // What a run is comes from the run, not from what this app launched
  // last: a backup from the command line after the app's own restore test,
  // and a restore test from the command line (then cancelled from the app)
  // after the app's own backup.
  void theKindIsTheRunsOwn() {
    Followed s;
    QVERIFY(s.setUp());
    s.f.platform.defaults->setValue("testAfterBackup", false);
    const auto model = s.model();

    model->startRestoreTest();
    QTRY_VERIFY_WITH_TIMEOUT(
        !model->launching() && model->run() && model->run()->status == "verified", 60000);
    ModelFixture::write(s.docs + "/b.txt", "beta");
    {
      StoppedRun backup(s.f);
      QVERIFY(followStopped(*model, backup));
      QCOMPARE(model->currentAction(), std::optional<RunKind>(RunKind::test));
      QVERIFY(model->progress());
      QCOMPARE(model->progress()->kind, RunProgress::Kind::backup);
      QCOMPARE(backup.finish(), 0);
    }
    model->refresh();
    QCOMPARE(model->run()->status, "completed");

    model->startBackup();
    QTRY_VERIFY_WITH_TIMEOUT(
        !model->launching() && model->run() && model->run()->status == "unchanged", 60000);
    {
      StoppedRun test(s.f, "audit", "command");
      QVERIFY(followStopped(*model, test));
      QVERIFY(hasEvent(*model, "Verifying Documents"));
      QCOMPARE(model->currentAction(), std::optional<RunKind>(RunKind::backup));
      QVERIFY(model->progress());
      QCOMPARE(model->progress()->kind, RunProgress::Kind::test);
      // Its end reads as a restore test's too.
      model->cancel();
      QCOMPARE(test.finish(), int(ExitStatus::cancelled));
    }
    model->refresh();
    QCOMPARE(model->run()->status, "cancelled");
    QCOMPARE(model->error(),
             std::optional<QString>("Restore test cancelled. Your recovery points are unchanged."));
  }

  // The demo's way: "halvorn-engine-sim run" beside the simulated app. The
  // run is followed as running to its end, and Back Up Now meanwhile starts
  // nothing that the engine would refuse as busy.
  void theSimulatedEngineByItsOwnNameIsFollowed() {
    Followed s;
    QVERIFY(s.setUp());
    const auto model = s.model(true);
    ModelFixture::write(s.docs + "/b.txt", "beta");
    {
      StoppedRun beside(s.f, "run", "pending", HALVORN_ENGINE_SIM);
      QVERIFY(followStopped(*model, beside));
      QVERIFY(model->isRunning());
      QVERIFY(!model->problemRun());
      model->startBackup();
      QVERIFY(!model->launching());
      QCOMPARE(beside.finish(), 0);
    }
    model->refresh();
    QCOMPARE(model->run()->status, "completed");
    QVERIFY(!model->isRunning());
    QCOMPARE(model->error(), std::nullopt);
  }

  // A run's time counts on the monotonic clock from when the app saw it
  // running: a step of the wall clock during the run changes nothing.
  void aClockStepDuringARunIsNotCounted() {
    Followed s;
    QVERIFY(s.setUp());
    const auto model = s.model();
    ModelFixture::write(s.docs + "/b.txt", "beta");
    StoppedRun run(s.f);
    QVERIFY(followUntil(*model, [&] { return run.stopped(); }));
    QVERIFY(model->run() && model->run()->status == "running");
    s.f.platform.clock->time = model->run()->started + 8.2;
    model->refresh();
    QCOMPARE(model->elapsed(), "0:08");
    s.f.platform.clock->time += 2 * 3600;  // the wall clock jumps ahead
    s.f.platform.clock->steady += 1;       // while a second passes
    model->refresh();
    QCOMPARE(model->elapsed(), "0:09");
    s.f.platform.clock->time -= 3 * 3600;  // and back, past the start
    s.f.platform.clock->steady += 1;
    model->refresh();
    QCOMPARE(model->elapsed(), "0:10");
    QCOMPARE(run.finish(), 0);
    model->refresh();
    QCOMPARE(model->run()->status, "completed");
  }

  // A backup recorded while the clock ran two hours ahead, then one under
  // the true clock, then one that failed: the last backup is the one that
  // ended last, not the one whose recorded time is greatest, both for a
  // model that saw them come and for one started afterwards.
  void theLastBackupIsTheOneThatEndedLast() {
    Followed s;
    QVERIFY(s.setUp());  // the first backup: the one recorded ahead
    const QString history = s.f.state + "/history/";
    const QString ahead =
        QDir(history).entryList({"*.json"}, QDir::Files).value(0).chopped(int(strlen(".json")));
    for (const QString& file : {history + ahead + ".json", s.f.state + "/status.json"}) {
      QJsonObject record = QJsonDocument::fromJson(readAll(file)).object();
      for (const char* time : {"started", "updated", "finished"})
        record[time] = record[time].toDouble() + 2 * 3600;
      ModelFixture::write(file, QJsonDocument(record).toJson());
    }
    const auto seen = s.model();
    s.f.platform.clock->time = QDateTime::currentSecsSinceEpoch();
    seen->refresh();
    QCOMPARE(seen->lastBackupRun()->runID, ahead);

    ModelFixture::write(s.docs + "/b.txt", "beta");
    QCOMPARE(s.f.engine({"run"}), 0);
    seen->refresh();
    const QString trueTime = seen->run()->runID;
    QCOMPARE(seen->run()->status, "completed");
    QCOMPARE(seen->lastBackupRun()->runID, trueTime);

    // The source is gone: the next backup fails.
    QVERIFY(QDir(s.docs).removeRecursively());
    QVERIFY(s.f.engine({"run"}) != 0);
    seen->refresh();
    QVERIFY(seen->run()->runID != trueTime);
    QCOMPARE(seen->lastBackupRun()->runID, trueTime);

    TestPlatform second;
    second.clock->time = QDateTime::currentSecsSinceEpoch();
    const auto later = std::make_unique<BackupModel>(
        second.make({"halvorn-backup-sim", "--state", s.f.state}, s.f.resources,
                    s.f.root.filePath("default-state")));
    QCOMPARE(later->history().size(), 3);
    QCOMPARE(later->lastBackupRun()->runID, trueTime);
  }

  // Only the engine writes run records: a killed run whose pid another
  // program now holds is over, though the record's times lie ahead of the
  // clock (set back since), as that program's start then does not tell.
  // While a record's start lies ahead of the clock, no time is counted.
  void aDeadRunIsNotKeptAliveByAnotherProgram() {
    Followed s;
    QVERIFY(s.setUp());
    const auto model = s.model(true);
    ModelFixture::write(s.docs + "/b.txt", "beta");
    StoppedRun killed(s.f);
    QVERIFY(followStopped(*model, killed));

    const double started = model->run()->started;
    s.f.platform.clock->time = started - 3600;
    model->refresh();
    QCOMPARE(model->elapsed(), QString());
    s.f.platform.clock->time = started + 75.5;
    model->refresh();
    QCOMPARE(model->elapsed(), "1:15");

    killed.kill();
    QProcess other;
    other.start("/bin/sleep", {"60"});
    QVERIFY(other.waitForStarted());
    QJsonObject record = QJsonDocument::fromJson(readAll(s.f.state + "/status.json")).object();
    QCOMPARE(record["status"].toString(), "running");
    record["pid"] = other.processId();
    for (const char* time : {"started", "updated"}) record[time] = record[time].toDouble() + 3600;
    ModelFixture::write(s.f.state + "/status.json", QJsonDocument(record).toJson());

    model->refresh();
    QCOMPARE(model->run()->pid, other.processId());
    QCOMPARE(model->run()->status, "interrupted");
    QVERIFY(!model->isRunning());
    QVERIFY(!model->progress());
    other.kill();
    other.waitForFinished();
  }

 private:
  static QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

QTEST_GUILESS_MAIN(FollowedRunsTest)
#include "model_followed_runs_e2e_test.moc"
