// The run end of backups and restore tests, as one table over the engine's
// exit status, the record it leaves, whether the record's pid is the child's,
// and the user defaults; then cancel and the ejection's confirmation and
// decision log. The stand-in engine plays the cases the real one never
// produces on demand; the real engine's end-to-end behaviour is in
// model_long_runs_e2e_test.cpp.
#include "exit_status.h"
#include "testing/engine_children.h"
#include "testing/stand_in_engine.h"

namespace {

const QString uuid = StandInEngine::uuid;

// Waits for the model to finish everything the stand-in started, ending the
// eject polls' waits as they come.
bool settle(BackupModel& model, StandInEngine& s, const QStringList& expectedActions) {
  // Each pass ends the clock's waits before checking, so a poll that starts another wait keeps the
  // loop going. The clock has to be part of the check because ejecting() falls when the engine
  // ends, while the polls for the drive still run. The whole action list is compared, so idleness
  // with an expected action still missing does not count as settled. After the 20 seconds,
  // idleness and matching actions are enough.
  return QTest::qWaitFor(
             [&] {
               s.f.platform.clock->endWaits();
               return !model.launching() && !model.ejecting() && s.actions() == expectedActions &&
                      s.f.platform.clock->waits.empty();
             },
             20000) ||
         (!model.launching() && !model.ejecting() && s.actions() == expectedActions);
}

}  // namespace

// Each test has its own StandInEngine, and what the model should find at launch is set before the
// model is created: construction already starts a drive query and can start an automatic backup.
class ModelRunsTest : public QObject {
  Q_OBJECT

 private slots:
  // An empty status means the run leaves no record, and an empty auditStatus that no chained test
  // is planned. Exit and status are separate columns because the record, not the exit status
  // alone, decides what follows.
  void runEnd_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<QJsonValue>("testAfterBackup");
    QTest::addColumn<bool>("automaticEject");
    QTest::addColumn<QString>("auditStatus");  // of a chained test
    QTest::addColumn<int>("ejectExit");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("decisions");
    QTest::addColumn<QString>("error");  // "" for none
    // A default that is not set. In the first row it still leads to a chained test, so
    // testAfterBackup counts as on when absent.
    const QJsonValue absent(QJsonValue::Undefined);
    // The first arg() fills %1 and the three-part one the rest: exit 0 with "true", "completed",
    // "false" gives "Backup exited: 0; PID matched: true; status: completed; auto eject: false;
    // USB mounted: true". The drive stays mounted throughout the table, so that last part is
    // fixed.
    const QString backup =
        "Backup exited: %1; PID matched: %2; status: %3; auto eject: %4; USB mounted: true";
    const QString published =
        "New recovery point published; restore test runs before any ejection.";
    const QString approved = "Automatic ejection approved.",
                  starting = "Starting safe ejection engine.";
    const QString disabled = "Automatic ejection disabled.";
    const QString validation = "Automatic ejection withheld: completion validation failed.";
    const QString validationError =
        "Automatic ejection withheld. Check backup status before ejecting.";
    const QString testFailed =
        "Automatic ejection withheld: restore test after backup did not pass.";
    const QString unconfirmed = "USB ejection could not be confirmed. Do not unplug.";

    QTest::newRow("new point, test default on: chained test, ejection off")
        << "run" << 0 << "completed" << true << absent << false << "verified" << 0
        << QStringList{"run", "audit"}
        << QStringList{backup.arg(0).arg("true", "completed", "false"), published,
                       "Restore test after backup exited: 0; status: verified", disabled}
        << "";
    // Exit 0 is no proof that the drive is gone. The volume stays in the list, so all the polls
    // pass, ten waits of 300 ms making the 3000 ms, and the user is told not to unplug.
    QTest::newRow("new point, test off, ejection on: ejected but still mounted after the polls")
        << "run" << 0 << "completed" << true << QJsonValue(false) << true << "" << 0
        << QStringList{"run", "eject"}
        << QStringList{backup.arg(0).arg("true", "completed", "true"), approved, starting,
                       "Ejection engine exited: 0; USB mounted: true (after 3000 ms)"}
        << unconfirmed;
    // The text "no" does not switch the test off. The test's exit is 0 here, so the withheld
    // ejection follows from the failed status in the record.
    QTest::newRow("test default as a text counts as on; chained test fails")
        << "run" << 0 << "completed" << true << QJsonValue("no") << true << "failed" << 0
        << QStringList{"run", "audit"}
        << QStringList{backup.arg(0).arg("true", "completed", "true"), published,
                       "Restore test after backup exited: 0; status: failed", testFailed}
        << "The restore test after the backup did not pass, so the drive was not ejected. Check "
           "the activity log.";
    QTest::newRow("chained test cancelled by the user: a cancel, not a failure")
        << "run" << 0 << "completed" << true << QJsonValue(true) << true << "cancelled" << 0
        << QStringList{"run", "audit"}
        << QStringList{backup.arg(0).arg("true", "completed", "true"), published,
                       "Restore test after backup exited: 0; status: cancelled",
                       "Automatic ejection withheld: restore test after backup was cancelled."}
        << "Restore test cancelled. Your recovery points are unchanged.";
    QTest::newRow("backup cancelled, ejection on: the cancel stays in view")
        << "run" << int(ExitStatus::cancelled) << "cancelled" << true << absent << true << "" << 0
        << QStringList{"run"}
        << QStringList{backup.arg(ExitStatus::cancelled).arg("true", "cancelled", "true"),
                       "Automatic ejection withheld: backup was cancelled."}
        << "Backup cancelled. Earlier recovery points are unchanged.";
    // A busy ejection engine, exit 75, gets its own sentence instead of the unconfirmed one. A
    // nonzero exit is logged without a time, as no polls follow it.
    QTest::newRow("chained test passes, ejection refused by the lock")
        << "run" << 0 << "completed" << true << QJsonValue(true) << true << "verified"
        << int(ExitStatus::busy) << QStringList{"run", "audit", "eject"}
        << QStringList{backup.arg(0).arg("true", "completed", "true"),
                       published,
                       "Restore test after backup exited: 0; status: verified",
                       approved,
                       starting,
                       "Ejection engine exited: 75; USB mounted: true"}
        << "Cannot eject while another operation is active.";
    // An unchanged backup has no new point to test, so ejection is approved straight away even
    // though the test default is on.
    QTest::newRow("unchanged: no test, ejection fails")
        << "run" << 0 << "unchanged" << true << absent << true << "" << 1
        << QStringList{"run", "eject"}
        << QStringList{backup.arg(0).arg("true", "unchanged", "true"), approved, starting,
                       "Ejection engine exited: 1; USB mounted: true"}
        << unconfirmed;
    // Exit 0 and a completed status count for nothing when the record's pid is not the child's:
    // neither a test nor an ejection starts.
    QTest::newRow("another process's record: withheld")
        << "run" << 0 << "completed" << false << absent << true << "" << 0 << QStringList{"run"}
        << QStringList{backup.arg(0).arg("false", "completed", "true"), validation}
        << validationError;
    QTest::newRow("lock held, no record")
        << "run" << int(ExitStatus::busy) << "" << false << absent << false << "" << 0
        << QStringList{"run"}
        << QStringList{backup.arg(ExitStatus::busy).arg("false", "unknown", "false"), disabled}
        << "Another backup is already running.";
    QTest::newRow("lock held, ejection on: withheld replaces busy")
        << "run" << int(ExitStatus::busy) << "" << false << absent << true << "" << 0
        << QStringList{"run"}
        << QStringList{backup.arg(ExitStatus::busy).arg("false", "unknown", "true"), validation}
        << validationError;
    QTest::newRow("stopped while its record runs on")
        << "run" << 1 << "running" << false << absent << false << "" << 0 << QStringList{"run"}
        << QStringList{backup.arg(1).arg("false", "running", "false"), disabled}
        << "The backup stopped unexpectedly. Check the activity log.";
    // The record still says running, but the process it names is the child that has ended, so the
    // decision log has interrupted. The model sets no error of its own here, unlike in the row
    // above.
    QTest::newRow("engine gone with its record running: interrupted")
        << "run" << 1 << "running" << true << absent << false << "" << 0 << QStringList{"run"}
        << QStringList{backup.arg(1).arg("true", "interrupted", "false"), disabled} << "";
    QTest::newRow("failed backup, ejection on")
        << "run" << 1 << "failed" << true << absent << true << "" << 0 << QStringList{"run"}
        << QStringList{backup.arg(1).arg("true", "failed", "true"), validation} << validationError;
    // A test that follows no backup neither logs a decision nor starts an ejection, although
    // automaticEject is on and the record says failed.
    QTest::newRow("restore test from a view: no decision")
        << "audit" << 0 << "failed" << true << absent << true << "" << 0 << QStringList{"audit"}
        << QStringList{} << "";
  }
  void runEnd() {
    QFETCH(QString, action);
    QFETCH(int, exit);
    QFETCH(QString, status);
    QFETCH(bool, matched);
    QFETCH(QJsonValue, testAfterBackup);
    QFETCH(bool, automaticEject);
    QFETCH(QString, auditStatus);
    QFETCH(int, ejectExit);
    QFETCH(QStringList, actions);
    StandInEngine s;
    s.plan(action, exit, status, matched);
    // In the row that starts a test directly auditStatus is empty, so this does not replace the
    // plan made for it just above.
    if (!auditStatus.isEmpty()) s.plan("audit", 0, auditStatus);
    // Planned in every row, so that an ejection that should have been withheld would run and show
    // up in the action list.
    s.plan("eject", ejectExit);
    s.f.platform.processes->table.insert(424242, true);
    s.f.platform.defaults->setValue("testAfterBackup", testAfterBackup);
    s.f.platform.defaults->setValue("automaticEject", automaticEject);
    const auto model = s.f.model();
    QVERIFY(model->usbConnected());

    startRun(*model, action);
    QVERIFY(model->launching());
    QCOMPARE(model->currentAction(), std::optional<RunKind>(runKindOf(action)));
    QVERIFY2(settle(*model, s, actions), qPrintable(s.actions().join(',')));
    QTEST(s.decisions(), "decisions");
    QFETCH(QString, error);
    QCOMPARE(model->error(), error.isEmpty() ? std::nullopt : std::optional(error));
  }

  void automaticBackups() {
    // Two trusted drives mounted at launch: exactly one backup starts.
    StandInEngine s;
    const QString second = "7C2F0B9E-1D3A-4E5B-8F60-A1B2C3D4E5F6";
    s.settings(
        {{{"uuid", uuid}, {"markerSHA256", "ab"}}, {{"uuid", second}, {"markerSHA256", "cd"}}});
    // The second volume gives its UUID in lower case while the settings have it in upper case, so
    // it counts as trusted only if the comparison ignores case.
    s.f.platform.volumes->volumes = {{s.f.drive, uuid}, {s.f.root.filePath("b"), second.toLower()}};
    s.plan("run", 0, "completed");
    s.f.platform.defaults->setValue("automaticBackups", true);
    s.f.platform.defaults->setValue("testAfterBackup", false);
    const auto model = s.f.model();
    QVERIFY(model->launching());
    QVERIFY(settle(*model, s, {"run"}));

    // A trusted drive mounted later starts one; while it runs, another
    // mount starts nothing.
    s.f.platform.volumes->volumes.clear();
    s.f.platform.volumes->mount({s.f.drive, uuid});
    // Mounted before the event loop runs again, so the backup from the first mount cannot have
    // been seen to end. The list below grows by one run, not two.
    s.f.platform.volumes->mount({s.f.root.filePath("b"), second});
    QVERIFY(settle(*model, s, {"run", "run"}));

    // A mount also asks for the drive list, after the automatic backup's
    // decision: once that answer is in, a backup would have started.
    s.f.platform.defaults->setValue("automaticBackups", QJsonValue("yes"));
    EngineAnswers answers(s.resources.filePath("halvorn-engine"), "drives");
    s.f.platform.volumes->mount({s.f.root.filePath("c"), uuid});
    QTRY_VERIFY(answers.count() >= 1);
    QVERIFY(!model->launching());
    QCOMPARE(s.actions(), (QStringList{"run", "run"}));
  }

  void startDoesNothingWhileBusy() {
    StandInEngine s;
    s.plan("run", 0, "completed");
    s.f.platform.defaults->setValue("testAfterBackup", false);
    const auto model = s.f.model();
    model->startBackup();
    // The second start is dropped without a second run, while the ejection below is refused with a
    // message, at once and before the backup's end is handled.
    model->startBackup();
    model->ejectUSB();
    QCOMPARE(model->error(),
             std::optional<QString>(
                 "USB ejection could not start. Do not unplug until ejection is confirmed."));
    QVERIFY(settle(*model, s, {"run"}));
    QCOMPARE(s.decisions(),
             (QStringList{"Ejection blocked: busy or USB unavailable.",
                          "Backup exited: 0; PID matched: true; status: completed; auto eject: "
                          "false; USB mounted: true",
                          "Automatic ejection disabled."}));
  }

  // The count of engine actions in flight falls to zero once, when the last
  // answer is handled: the restore test a backup's end starts, and the drive
  // queries the ends start, are counted before the action that started them
  // stops counting.
  void engineInFlightReachesZeroOnlyAtTheEnd() {
    StandInEngine s;
    s.plan("run", 0, "completed");
    s.plan("audit", 0, "verified");
    const auto model = s.f.model();
    QVERIFY(model->engineInFlight() > 0);  // the first drive query
    QTRY_COMPARE(model->engineInFlight(), 0);
    QList<int> counts;
    connect(model.get(), &BackupModel::engineInFlightChanged, this,
            [&] { counts.append(model->engineInFlight()); });
    model->startBackup();
    QVERIFY(settle(*model, s, {"run", "audit"}));
    QTRY_COMPARE(model->engineInFlight(), 0);
    // The first zero must also be the last entry: 1, 2, 1, 0 passes with index 3 of 4 entries,
    // while 1, 0, 1, 0 fails with index 1.
    QVERIFY2(counts.indexOf(0) == counts.size() - 1, qPrintable(QDebug::toString(counts)));
  }

  void launchFailure() {
    StandInEngine s;
    // An engine whose interpreter does not exist cannot be started.
    ModelFixture::write(s.resources.filePath("halvorn-engine"), "#!/nonexistent/interpreter\n");
    const auto model = s.f.model();
    model->startBackup();
    // Checked without running the event loop: a failed start is handled inside startBackup(),
    // which gives back its count and leaves an error. The action stays backup, and no decision is
    // logged because no run ended.
    QCOMPARE(model->engineInFlight(), 0);
    QVERIFY(!model->launching());
    QVERIFY(model->error() && !model->error()->isEmpty());
    QCOMPARE(model->currentAction(), std::optional<RunKind>(RunKind::backup));
    QVERIFY(s.decisions().isEmpty());
  }

  void ejectPolls() {
    StandInEngine s;
    s.plan("eject", 0);
    const auto model = s.f.model();
    model->ejectUSB();
    QVERIFY(model->ejecting());
    QVERIFY(model->isRunning());
    // The ejecting state ends with the engine, before the drive is known to be gone; the
    // confirmation goes on in the clock's waits.
    QTRY_VERIFY(!model->ejecting());
    // The drive goes away during the third wait.
    for (int wait = 1; wait <= 3; ++wait) {
      // One wait at a time, each 300 ms. Ending it checks the volumes at once and, if the drive is
      // still there, queues the next.
      QCOMPARE(s.f.platform.clock->waits.size(), size_t(1));
      QCOMPARE(s.f.platform.clock->waits.front().first, 300);
      // Cleared before the third wait ends, so the check after it is the first to miss the drive:
      // 3 times 300 gives the 900 ms in the log.
      if (wait == 3) s.f.platform.volumes->volumes.clear();
      s.f.platform.clock->endWaits();
    }
    QVERIFY(s.f.platform.clock->waits.empty());
    QCOMPARE(s.decisions().last(), "Ejection engine exited: 0; USB mounted: false (after 900 ms)");
    QCOMPARE(model->ejectMessage(),
             std::optional<QString>("Recovery drive ejected. Safe to unplug."));
    QVERIFY(!model->error());
    // The mask keeps the read, write and execute bits of owner, user, group and others, so this
    // holds only for a file that its owner alone can read and write. The user bits are those of
    // the current user, who is the owner here.
    QCOMPARE(QFileInfo(s.f.state + "/ejection-decision.log").permissions() & 0x7777,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                 QFileDevice::WriteUser);

    // Mounted again: the success sentence goes with the next refresh.
    s.f.platform.volumes->volumes = {{s.f.drive, uuid}};
    model->refresh();
    QVERIFY(!model->ejectMessage());
  }

  void lastEjectFailure_data() {
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QVariant>("reason");
    const QByteArray requested = "2026-12-16T10:00:00Z Ejection requested.\n";
    QTest::newRow("no log") << QByteArray() << QVariant();
    QTest::newRow("kind dropped") << requested + "x Ejection failed: OSError: lock unavailable\n"
                                  << QVariant("lock unavailable");
    QTest::newRow("no kind") << requested + "x Ejection failed: it broke\n" << QVariant("it broke");
    QTest::newRow("message keeps its own colon")
        << requested + "x Ejection failed: RuntimeError: disk tool: busy\n\n"
        << QVariant("disk tool: busy");
    // The text before this colon has spaces and is kept, whereas the one-word kinds above, such as
    // OSError, are dropped.
    QTest::newRow("no kind, a colon of its own")
        << requested + "x Ejection failed: Could not eject the drive: a file on it is open\n"
        << QVariant("Could not eject the drive: a file on it is open");
    // A later request starts a new attempt, so the failure before it is no longer reported.
    QTest::newRow("newer attempt without failure")
        << "x Ejection failed: A: b\n" + requested << QVariant();
    QByteArray old = "x Ejection failed: A: too old\n";
    // Forty lines after the failure make it the 41st from the end, just outside what is searched.
    for (int i = 0; i < 40; ++i) old += "x Attempt " + QByteArray::number(i) + "\n";
    QTest::newRow("beyond the last 40 lines") << old << QVariant();
    // The byte 0xff is not valid in UTF-8. The failure is then not reported at all, rather than
    // with damaged text.
    QTest::newRow("not UTF-8") << QByteArray("x Ejection failed: A: b\xff\n") << QVariant();
  }
  void lastEjectFailure() {
    QFETCH(QByteArray, log);
    QFETCH(QVariant, reason);
    StandInEngine s;
    if (!log.isEmpty()) ModelFixture::write(s.f.state + "/ejection.log", log);
    const auto model = s.f.model();
    const auto found = model->lastEjectFailure();
    QCOMPARE(found.has_value(), reason.isValid());
    if (found) QCOMPARE(*found, reason.toString());
  }

  void ejectFailureReason() {
    StandInEngine s;
    s.plan("eject", 1);
    // The reason in this log takes the place of the general sentence, which the table's row with
    // ejection exit 1 gets without such a log.
    ModelFixture::write(s.f.state + "/ejection.log",
                        "t Ejection requested.\nt Ejection failed: RuntimeError: Disk busy\n");
    const auto model = s.f.model();
    model->ejectUSB();
    QTRY_COMPARE(model->error(), std::optional<QString>("Disk busy"));
    QVERIFY(s.f.platform.clock->waits.empty());
  }

  void decisionLogUnwritable() {
    StandInEngine s;
    const auto model = s.f.model(QStringList{"app", "--state", s.f.root.filePath("volumes.json")});
    // The decision log cannot be written below this state path. The model says so in the
    // platform's log instead, once.
    model->ejectUSB();
    QCOMPARE(s.f.platform.log->notes,
             QStringList{"Halvorn Backup: ejection diagnostic unavailable"});
  }

  void cancel() {
    StandInEngine s;
    const QString message =
        "Cancellation requested. Waiting for the current operation to stop safely.";
    const auto model = s.f.model();
    model->cancel();  // no record
    QVERIFY(!model->error());
    ModelFixture::write(s.f.state + "/status.json",
                        runRecord("20261216T100000Z-abc", 100, "completed"));
    model->refresh();
    model->cancel();
    QVERIFY(!model->error());
    QVERIFY(QDir(s.f.state).entryList({"cancel-*"}).isEmpty());

    s.f.platform.processes->table.insert(424242, true);
    ModelFixture::write(s.f.state + "/status.json",
                        runRecord("20261216T100000Z-abc", 100, "running", {{"pid", 424242}}));
    model->refresh();
    model->cancel();
    model->cancel();
    QCOMPARE(model->error(), std::optional(message));
    QFileInfo file(s.f.state + "/cancel-20261216T100000Z-abc");
    QVERIFY(file.isFile());
    QCOMPARE(file.size(), 0);

    // A run id that is not one plain file name writes nothing anywhere.
    QDir(s.f.state).mkdir("cancel-..");
    // The run id ../x makes the path cancel-../x, and with the folder cancel-.. in place such a
    // write could succeed. Without the folder it would fail anyway and the check below would show
    // nothing.
    ModelFixture::write(s.f.state + "/status.json",
                        runRecord("../x", 100, "running", {{"pid", 424242}}));
    model->refresh();
    model->cancel();
    QVERIFY(model->error() && model->error() != message);
    QVERIFY(!QFileInfo::exists(s.f.state + "/x") && QDir(s.f.state + "/cancel-..").isEmpty());
  }

  void progressFollowsTheAction() {
    StandInEngine s;
    s.f.platform.processes->table.insert(424242, true);
    ModelFixture::write(
        s.f.state + "/status.json",
        runRecord("r1", 100, "running",
                  {{"pid", 424242}, {"components", QJsonObject{{"a", "verified"}}}}));
    const auto model = s.f.model();
    // The record has verified for the component, yet while the run goes on the item shows copied.
    QCOMPARE(model->progress()->items.first().state, RunProgressItemState::copied);
  }
};

QTEST_GUILESS_MAIN(ModelRunsTest)
#include "model_runs_test.moc"
