// Runs the app follows but did not launch (started from the command line, or
// before the app was opened again), on the real simulated engine: each ends
// on screen as the app's own runs do (its outcome in place of the cancel
// request's message, the drive list asked for again); its kind is the run's
// own, not that of what the app launched last; and a dead run whose pid
// another program took is not kept running, whatever the clocks say, nor is
// time counted from a start that lies ahead of the clock.
#include "exit_status.h"
#include "model_fixture.h"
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
  // processes, as the app does.
  std::unique_ptr<BackupModel> model(bool systemProbe = false) {
    AppPlatform platform = f.platform.make({"halvorn-backup-sim", "--state", f.state}, f.resources,
                                           f.root.filePath("default-state"));
    if (systemProbe) platform.processes = std::make_unique<LinuxProcessProbe>();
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

    model->start("audit");
    QTRY_VERIFY_WITH_TIMEOUT(
        !model->launching() && model->run() && model->run()->status == "verified", 60000);
    ModelFixture::write(s.docs + "/b.txt", "beta");
    {
      StoppedRun backup(s.f);
      QVERIFY(followStopped(*model, backup));
      QCOMPARE(model->currentAction(), std::optional<QString>("audit"));
      QVERIFY(model->progress());
      QCOMPARE(model->progress()->kind, RunProgress::Kind::backup);
      QCOMPARE(backup.finish(), 0);
    }
    model->refresh();
    QCOMPARE(model->run()->status, "completed");

    model->start("run");
    QTRY_VERIFY_WITH_TIMEOUT(
        !model->launching() && model->run() && model->run()->status == "unchanged", 60000);
    {
      StoppedRun test(s.f, "audit", "command");
      QVERIFY(followStopped(*model, test));
      QVERIFY(hasEvent(*model, "Verifying Documents"));
      QCOMPARE(model->currentAction(), std::optional<QString>("run"));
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
