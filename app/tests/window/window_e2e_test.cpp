// The app as a user meets it: halvorn-backup-sim in a real window on an X
// server (CTest runs this under xvfb-run), with HOME, the XDG folders and the
// state folder fresh in a temporary folder and one simulated drive, taken
// through the first-run assistant, two backups with their restore tests and
// automatic ejections, and the restore of one file from the latest point.
// The test clicks and types through the X server (xdotool) at the places
// where the halvorn_probe plugin, loaded into the unchanged app, finds items
// by the text they show; the probe also saves a screenshot of the whole
// screen at every step (the log names the folder). The results are checked
// on disk: the drive's points, the engine's restore test of the current
// point, the restored file against its source and the lines of
// "ejection-decision.log". Then, on the same state folder, what the window
// says as runs end: a backup asked for with the drive unplugged, a backup
// cancelled, the drive card after a backup, and a backup that the demo's
// "halvorn-engine-sim run" starts beside the app. Then a second drive trusted
// and ejected from its card on the overview, a restore test of a point
// damaged on the drive, and last Back Up Now on a state folder whose disk is
// full (a small tmpfs).
#include "format.h"
#include "testing/own_disk.h"
#include "testing/sim_engine.h"
#include "testing/stopped_run.h"
#include "window_driver.h"

#include <QDirIterator>
#include <QtTest>

#include <signal.h>

class WindowE2ETest : public QObject {
  Q_OBJECT

  SimEngine sim;
  QString home = sim.home, state = sim.state, drive = sim.drive;
  QString documents = sim.root.filePath("Documents");
  QString restoreTarget = sim.root.filePath("Restored here");
  QProcessEnvironment environment = sim.environment();
  std::unique_ptr<WindowDriver> app;

  static QByteArray read(const QString& path) { return SimEngine::read(path); }
  static void write(const QString& path, const QByteArray& content) {
    SimEngine::write(path, content);
  }

  QStringList points() const {
    return QDir(sim.library + "/Points").entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  }

  QString status() const {
    return QJsonDocument::fromJson(read(state + "/status.json")).object()["status"].toString();
  }

  QStringList decisionLines() const {
    QStringList lines;
    for (const QString& line :
         QString::fromUtf8(read(state + "/ejection-decision.log")).split('\n', Qt::SkipEmptyParts))
      lines << line.section(' ', 1);  // the message, after the time
    return lines;
  }

  // Waits until the backup the app started, its chained restore test and the
  // automatic ejection have ended: the drive's folder has been renamed away.
  // `decisions` is the number of decision lines there were before.
  void waitForBackupTestAndEjection(qsizetype decisions, const QString& shotName) {
    bool shotWhileWorking = false;
    const bool ended = QTest::qWaitFor(
        [&] {
          if (!shotWhileWorking && status() == QLatin1String("running")) {
            app->shot(shotName + "-working");
            shotWhileWorking = true;
          }
          return QFileInfo::exists(drive + ".ejected") && decisionLines().size() >= decisions + 6;
        },
        600000);
    QVERIFY2(
        ended,
        qPrintable("the backup, its restore test and the ejection did not end; decision log:\n" +
                   decisionLines().join('\n')));
    QVERIFY(app->waitForText("Backup A ejected. Safe to unplug."));
    app->shot(shotName + "-ejected");
  }

  // The lines of "ejection-decision.log" from line `from` on tell of one
  // backup that published a point, its restore test that passed and the
  // automatic ejection that followed.
  void verifyDecisions(qsizetype from) {
    const QStringList lines = decisionLines().mid(from);
    QVERIFY2(lines.size() == 6, qPrintable(lines.join('\n')));
    QVERIFY2(lines[0].startsWith("Backup exited: 0; PID matched: true; status: completed; auto "
                                 "eject: true; USB mounted: true"),
             qPrintable(lines[0]));
    QCOMPARE(lines[1],
             QString("New recovery point published; restore test runs before any ejection."));
    QCOMPARE(lines[2], QString("Restore test after backup exited: 0; status: verified"));
    QCOMPARE(lines[3], QString("Automatic ejection approved."));
    QCOMPARE(lines[4], QString("Starting safe ejection engine."));
    QVERIFY2(lines[5].startsWith("Ejection engine exited: 0; USB mounted: false"),
             qPrintable(lines[5]));
  }

  // The first-run assistant on a fresh state folder: the drive trusted, the
  // folder added through the add-source sheet and its file dialog, and the
  // first backup started from the Ready page.
  void setUpThroughTheAssistant() {
    startApp();
    if (QTest::currentTestFailed()) return;
    QVERIFY(app->waitForText("Get Started"));
    app->shot("welcome");
    QVERIFY(app->click("Get Started"));
    QVERIFY(app->waitForText("Trust This Drive"));
    app->shot("drive");
    QVERIFY(app->clickUntilEnabled("Backup A", "Trust This Drive"));  // the drive's card
    app->shot("drive-chosen");
    QVERIFY(app->click("Trust This Drive"));
    QVERIFY(app->waitForText("Add a folder…"));
    app->shot("what-to-back-up");
    QVERIFY(app->click("Add a folder…"));
    QVERIFY(app->click("Choose…"));
    QVERIFY(app->chooseInFileDialog(documents));
    QVERIFY(app->waitForEnabled("Add Source"));
    app->shot("add-source");
    QVERIFY(app->click("Add Source"));
    QVERIFY(app->waitForText("Documents was added."));
    app->shot("source-added");
    QVERIFY(app->click("Done"));
    QVERIFY(app->waitForGone("Add Source"));
    QVERIFY(app->click("Continue"));
    QVERIFY(app->waitForEnabled("Back Up Now"));
    app->shot("ready");
    QVERIFY(app->click("Back Up Now"));
  }

  // The engine the app started has stopped itself (HALVORN_SIM_STOP_AT)
  // with its record saying "running"; its pid.
  qint64 stoppedEngine() const {
    qint64 pid = 0;
    const bool stopped = QTest::qWaitFor(
        [&] {
          const QJsonObject record = QJsonDocument::fromJson(read(state + "/status.json")).object();
          if (record["status"].toString() != QLatin1String("running")) return false;
          pid = record["pid"].toInteger();
          return processState(pid) == 'T';
        },
        120000);
    return stopped ? pid : 0;
  }

  // What the drive card says of the drive's newest backup.
  QString backedUp() const {
    return "Backed up " + Format::when(sim.current()["created"].toDouble());
  }

  void startApp() {
    app = std::make_unique<WindowDriver>(environment, QStringList{"--state", state});
    QVERIFY2(app->start(), "the app did not start with its probe");
    qInfo().noquote() << "Screenshots:" << app->shotFolder();
  }

 private slots:
  void initTestCase() {
    QVERIFY(sim.root.isValid());
    for (const QString& folder :
         {home + "/.config", home + "/.local/share", home + "/.cache", restoreTarget})
      QVERIFY(QDir().mkpath(folder));
    environment.insert("XDG_CONFIG_HOME", home + "/.config");
    environment.insert("XDG_DATA_HOME", home + "/.local/share");
    environment.insert("XDG_CACHE_HOME", home + "/.cache");
    write(documents + "/letter.txt", "Dear Ada, thank you for the notes.\n");
    write(documents + "/Letters/list.txt", "Shopping: bread, tea, apples.\n");
  }

  void wholeRoad() {
    // The drive trusted, the source added and a first backup started; the
    // restore test follows it and the drive is ejected.
    setUpThroughTheAssistant();
    if (QTest::currentTestFailed()) return;
    waitForBackupTestAndEjection(0, "first-backup");
    if (QTest::currentTestFailed()) return;
    verifyDecisions(0);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(points().size(), 0);  // the drive is away: its folder was renamed

    // The drive is plugged in again; a file changes; a second backup.
    QVERIFY(QDir().rename(drive + ".ejected", drive));
    QCOMPARE(points().size(), 1);
    QVERIFY(app->waitForText("Connected"));  // the drive card's pill
    app->shot("plugged-in-again");
    write(documents + "/letter.txt",
          "Dear Ada, thank you for the notes. P.S. The tea was lovely.\n");
    const qsizetype second = decisionLines().size();
    QVERIFY(app->click("Back Up Now"));
    waitForBackupTestAndEjection(second, "second-backup");
    if (QTest::currentTestFailed()) return;
    verifyDecisions(second);
    if (QTest::currentTestFailed()) return;
    QVERIFY(QDir().rename(drive + ".ejected", drive));
    QCOMPARE(points().size(), 2);
    QVERIFY(app->waitForText("Connected"));

    // The latest point, browsed, and one file restored into a folder.
    QVERIFY(app->key("ctrl+2"));
    QVERIFY(app->waitForText("Browse"));
    app->shot("recovery-points");
    QVERIFY(app->click("Browse"));
    QVERIFY(app->waitForText("letter.txt"));
    app->shot("browsing");
    QVERIFY(app->clickInRowOf("Restore…", "letter.txt"));
    QVERIFY(app->waitForText("Choose…"));
    app->shot("restore-sheet");
    // Escape presses the sheet's "Cancel"; the sheet opens again afresh.
    QVERIFY(app->key("Escape"));
    QVERIFY(app->waitForGone("Choose…"));
    QVERIFY(app->clickInRowOf("Restore…", "letter.txt"));
    QVERIFY(app->waitForText("Choose…"));
    QVERIFY(app->click("Choose…"));
    QVERIFY(app->chooseInFileDialog(restoreTarget));
    QVERIFY(app->waitForEnabled("Restore"));
    app->shot("restore-target-chosen");
    // Return presses the default button, "Restore". Without a window
    // manager nothing gives the window the keyboard back when the file
    // dialog closes: a click on the sheet does.
    QVERIFY(app->click("Restore to"));
    QVERIFY(app->key("Return"));
    QString restored;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   QDirIterator it(restoreTarget, {"letter.txt"}, QDir::Files,
                                   QDirIterator::Subdirectories);
                   restored = it.hasNext() ? it.next() : QString();
                   return !restored.isEmpty() && app->hasText("Done");
                 },
                 120000),
             "the file was not restored");
    app->shot("restored");
    QCOMPARE(read(restored), read(documents + "/letter.txt"));
    // Escape now presses "Done".
    QVERIFY(app->key("Escape"));
    QVERIFY(app->waitForGone("Choose…"));

    // Ctrl+Q quits: nothing runs and nothing is being restored.
    QVERIFY(app->key("ctrl+q"));
    QVERIFY2(app->waitForExit(), "Ctrl+Q did not quit the app");

    // The drive's current point passes the engine's restore test.
    app->stop();
    QVERIFY(sim.ok({"audit"}));
    QCOMPARE(status(), QString("verified"));
  }

  void runEndsAsTheyHappen() {
    // No restore test after a backup and no ejection, so the drive stays;
    // every backup's engine stops itself before it publishes.
    const QString defaultsFile = home + "/.config/Halvorn Backup/defaults.json";
    QJsonObject defaults = QJsonDocument::fromJson(read(defaultsFile)).object();
    defaults["testAfterBackup"] = false;
    defaults["automaticEject"] = false;
    write(defaultsFile, QJsonDocument(defaults).toJson());
    environment.insert("HALVORN_SIM_STOP_AT", "pending");
    StoppedEngines engines;
    startApp();
    if (QTest::currentTestFailed()) return;
    QVERIFY(app->waitForText(backedUp()));

    // Back Up Now with the drive unplugged: the reason shows.
    QVERIFY(QDir().rename(drive, drive + ".away"));
    QVERIFY(app->click("Back Up Now"));
    QVERIFY(app->waitForText(
        "Nothing was backed up. No trusted drive is connected, unlocked, encrypted and writable."));
    app->shot("backup-without-the-drive");
    QVERIFY(QDir().rename(drive + ".away", drive));

    // A changed file, a backup, and Cancel Safely: the outcome replaces the
    // waiting text.
    write(documents + "/letter.txt", "Dear Ada, the tea was lovely. Cancelled.\n");
    QVERIFY(app->click("Back Up Now"));
    const qint64 cancelled = stoppedEngine();
    QVERIFY(cancelled > 0);
    QVERIFY(app->click("Cancel Safely"));
    const QString waiting =
        "Cancellation requested. Waiting for the current operation to stop safely.";
    QVERIFY(app->waitForText(waiting));
    app->shot("cancel-requested");
    QVERIFY(engines.finish());
    QVERIFY(app->waitForText("Backup cancelled. Earlier recovery points are unchanged."));
    QVERIFY(app->waitForGone(waiting));
    app->shot("cancelled");
    QCOMPARE(status(), QString("cancelled"));

    // Once a backup made now reads differently from the last one, a backup:
    // the drive card shows it.
    const QString before = backedUp();
    QVERIFY(QTest::qWaitFor(
        [&] {
          return "Backed up " + Format::when(QDateTime::currentMSecsSinceEpoch() / 1000.0) !=
                 before;
        },
        120000));
    QVERIFY(app->waitForEnabled("Back Up Now"));
    QVERIFY(app->click("Back Up Now"));
    const qint64 published = stoppedEngine();
    QVERIFY(published > 0);
    QVERIFY(engines.finish());
    QVERIFY(QTest::qWaitFor([&] { return status() == QLatin1String("completed"); }, 120000));
    QVERIFY(backedUp() != before);
    QVERIFY2(app->waitForText(backedUp()), qPrintable(backedUp()));
    app->shot("card-after-the-backup");
  }

  // The demo's way: the simulated engine run by its own name beside the
  // app. The window follows it as a backup under way, offers no second one,
  // and shows its end.
  void aBackupStartedBesideTheApp() {
    if (!app) startApp();
    if (QTest::currentTestFailed()) return;
    write(documents + "/letter.txt", "Dear Ada, a backup from the command line.\n");
    QProcess beside;
    QProcessEnvironment besideEnvironment = sim.environment();
    besideEnvironment.insert("HALVORN_SIM_STOP_AT", "pending");
    beside.setProcessEnvironment(besideEnvironment);
    beside.start(HALVORN_ENGINE_SIM, {"run", "--state", state, "--config", sim.config});
    QVERIFY(beside.waitForStarted());
    const qint64 pid = stoppedEngine();
    QCOMPARE(pid, beside.processId());
    QVERIFY(app->waitForTextContaining("Backing up to "));
    app->shot("backup-beside-the-app");
    QVERIFY(!app->hasText("The last backup didn't finish"));
    for (const WindowDriver::Item& button : app->find("Back Up Now")) QVERIFY(!button.enabled);
    ::kill(pid_t(pid), SIGCONT);
    QVERIFY(beside.waitForFinished(120000));
    QCOMPARE(beside.exitCode(), 0);
    QCOMPARE(status(), QString("completed"));
    QVERIFY2(app->waitForText(backedUp()), qPrintable(backedUp()));
    QVERIFY(app->waitForEnabled("Back Up Now"));
    app->shot("backup-beside-the-app-ended");
  }

  void ejectTheSecondOfTwoDrivesFromItsCard() {
    if (!app) startApp();
    if (QTest::currentTestFailed()) return;
    // A second drive is plugged in; its first ejection attempt fails, so the
    // ejection lasts the engine's pause before the next one.
    const QString second = sim.root.filePath("drives/Backup B");
    QVERIFY(QDir().mkpath(second));
    QJsonObject volumes = QJsonDocument::fromJson(read(sim.volumesFile)).object();
    QJsonArray list = volumes["volumes"].toArray();
    list.append(QJsonObject{{"uuid", "7C2F0B9E-1D3A-4E5B-8F60-A1B2C3D4E5F6"},
                            {"name", "Backup B"},
                            {"mount", second},
                            {"device", "disk5s1"},
                            {"internal", false},
                            {"encrypted", true},
                            {"writable", true},
                            {"eject", QJsonObject{{"failures", 1}, {"output", "Disk busy"}}}});
    volumes["volumes"] = list;
    write(sim.volumesFile, QJsonDocument(volumes).toJson());

    // It is trusted from the drives page.
    QVERIFY(app->key("ctrl+4"));
    QVERIFY(app->click("Add Drive…"));
    QVERIFY(app->clickUntilEnabled("Backup B", "Add Drive"));  // the candidate's card
    QVERIFY(app->click("Add Drive"));
    // Backup A's backups are copied onto it first, as the sheet offers.
    QVERIFY(app->waitForTextContaining(" files. Backup B is now a trusted drive."));
    app->shot("second-drive-trusted");
    QVERIFY(app->click("Close"));
    QVERIFY(app->waitForGone("Add Drive"));

    // On the overview, "Eject" on Backup B's card: the window names Backup B
    // and only its pill says "In use".
    QVERIFY(app->key("ctrl+1"));
    QVERIFY(app->waitForText("DESTINATION DRIVES"));  // the overview's header
    QVERIFY(app->clickInColumnOf("Eject", "Backup B"));
    QVERIFY(app->waitForText("Ejecting Backup B\u2026"));
    app->shot("ejecting-the-second-drive");
    const QList<WindowDriver::Item> inUse = app->find("In use"), titleB = app->find("Backup B");
    QVERIFY(!inUse.isEmpty() && !titleB.isEmpty());
    for (const WindowDriver::Item& pill : inUse) QVERIFY(pill.x > titleB[0].x);
    QVERIFY(!app->hasText("Ejecting Backup A\u2026"));
    QVERIFY(app->waitForText("Backup B ejected. Safe to unplug."));
    app->shot("second-drive-ejected");
    QVERIFY(QFileInfo::exists(second + ".ejected") && QFileInfo::exists(drive));
  }

  void aTestRestoreOfADamagedPoint() {
    // One file of the current point changed on the drive and another gone:
    // Test Restore finds the damage, and the window says so.
    if (app) app->stop();
    environment.remove("HALVORN_SIM_STOP_AT");
    const QString item = sim.itemPath("Documents");
    write(item + "/letter.txt", "Dear Ada, thank you for the nodes.\n");
    QVERIFY(QFile::remove(item + "/Letters/list.txt"));
    startApp();
    if (QTest::currentTestFailed()) return;
    QVERIFY(app->waitForEnabled("Test Restore"));
    QVERIFY(app->click("Test Restore"));
    QVERIFY(app->waitForText("The last restore test found a problem"));
    const QJsonObject record = QJsonDocument::fromJson(read(state + "/status.json")).object();
    QVERIFY2(record["status"].toString() == "failed" || record["status"].toString() == "partial",
             qPrintable(record["status"].toString()));
    // The engine's own detail, unchanged, names the item.
    const QString detail = record["detail"].toString();
    QVERIFY2(detail.startsWith("Documents "), qPrintable(detail));
    QVERIFY2(detail.contains("Letters/list.txt") || detail.contains("letter.txt"),
             qPrintable(detail));
    QVERIFY(app->waitForText(detail));
    app->shot("test-found-damage");

    // The point's mark is its newest test's: failed.
    const QString pointID = sim.current()["runID"].toString();
    const QJsonObject published =
        QJsonDocument::fromJson(read(state + "/history/" + pointID + ".json")).object();
    const QJsonObject components = published["components"].toObject();
    qsizetype changed = 0;
    for (const QJsonValue& component : components) changed += component.toString() == "verified";
    QVERIFY(app->key("ctrl+2"));
    QVERIFY(app->waitForText(
        QString("%1 of %2 changed \u00B7 test failed").arg(changed).arg(components.size())));
    app->shot("point-test-failed");
  }

  // A state folder on a 3 MB tmpfs with the settings of the one above and
  // no byte free: Back Up Now says in a sentence that the backup couldn't
  // run because the computer's disk is full, naming the folder.
  void backUpNowOnAFullStateFolder() {
    if (app) app->stop();
    const QString full = sim.root.filePath("full-state");
    QVERIFY(QDir().mkpath(full));
    OwnDisk disk;
    if (!disk.mount(full, 3)) return;
    write(full + "/settings.json", read(state + "/settings.json"));
    QVERIFY(disk.fill());

    app = std::make_unique<WindowDriver>(environment, QStringList{"--state", full});
    QVERIFY2(app->start(), "the app did not start with its probe");
    QVERIFY(app->waitForEnabled("Back Up Now"));
    QVERIFY(app->click("Back Up Now"));
    QVERIFY(app->waitForTextContaining("The backup couldn't run. The computer's disk is full"));
    QVERIFY(app->waitForTextContaining(full));
    app->shot("backup-on-a-full-state-folder");
    app->stop();
  }

  void cleanupTestCase() {
    if (app) app->stop();
  }
};

QTEST_GUILESS_MAIN(WindowE2ETest)
#include "window_e2e_test.moc"
