// Long runs with the real simulated engine, as a user meets them: the first
// backup on a drive without a recorded trust marker, the chained restore test
// and the automatic ejection with the decision log, an unchanged backup, a
// chained test that fails, a busy engine, cancelling, a failing ejection,
// trusting a second drive with a copy of the first drive's library, and a
// state folder that cannot take a run's record.
#include "model_fixture.h"
#include "platform/simulated_volume_monitor.h"
#include "testing/own_disk.h"
#include "testing/stopped_run.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QScopeGuard>

#include <unistd.h>

namespace {

const QString uuidA = ModelFixture::driveUUID;
const QString uuidB = QStringLiteral("7C2F0B9E-1D3A-4E5B-8F60-A1B2C3D4E5F6");

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Sim {
  ModelFixture f;
  QString docs = f.home + "/Documents";
  QString driveB = f.root.filePath("drives/Backup B");

  // Drive A trusted with a source to back up; B present but not trusted.
  Sim() {
    ModelFixture::write(docs + "/a.txt", "alpha");
    ModelFixture::write(docs + "/sub/b.txt", "beta");
    QDir().mkpath(driveB);
    mountDrives();
  }
  bool setUp() {
    return f.engine({"trust", "--uuid", uuidA, "--name", "Office"}) == 0 &&
           f.engine({"add-source", "--name", "Documents", "--type", "folder", "--path", docs}) == 0;
  }
  // Writes the volumes file with both drives, and `eject` for drive A.
  void mountDrives(const QJsonObject& eject = {}) {
    QJsonObject a{{"uuid", uuidA},       {"name", "Backup A"}, {"mount", f.drive},
                  {"device", "disk4s1"}, {"internal", false},  {"encrypted", true},
                  {"writable", true}};
    if (!eject.isEmpty()) a.insert("eject", eject);
    const QJsonObject b{{"uuid", uuidB},       {"name", "Backup B"}, {"mount", driveB},
                        {"device", "disk5s1"}, {"internal", false},  {"encrypted", true},
                        {"writable", true}};
    ModelFixture::write(f.volumesFile,
                        QJsonDocument(QJsonObject{{"volumes", QJsonArray{a, b}}}).toJson());
  }
  // Puts an ejected drive A back.
  void remount() {
    if (QFileInfo::exists(f.drive + ".ejected")) QDir().rename(f.drive + ".ejected", f.drive);
    mountDrives();
  }
  // The model, with the volumes of the engine's volumes file.
  std::unique_ptr<BackupModel> model() {
    AppPlatform platform = f.platform.make({"halvorn-backup-sim", "--state", f.state}, f.resources,
                                           f.root.filePath("default-state"));
    platform.volumes = std::make_unique<SimulatedVolumeMonitor>(f.volumesFile);
    return std::make_unique<BackupModel>(std::move(platform));
  }
  QStringList decisions() const {
    QStringList out;
    for (const QByteArray& line : readAll(f.state + "/ejection-decision.log").split('\n'))
      if (!line.isEmpty()) out.append(QString::fromUtf8(line.mid(line.indexOf(' ') + 1)));
    return out;
  }
  // Drops drive A's recorded trust marker, as an older edition left it.
  void forgetMarker() {
    QJsonObject settings = QJsonDocument::fromJson(readAll(f.state + "/settings.json")).object();
    QJsonArray drives = settings["drives"].toArray();
    QJsonObject entry = drives[0].toObject();
    entry.remove("markerSHA256");
    drives[0] = entry;
    settings["drives"] = drives;
    ModelFixture::write(f.state + "/settings.json", QJsonDocument(settings).toJson());
  }
  // Waits until the engine's remover has deleted the folders its runs set
  // aside in the state folder: it works after the run has exited, and what
  // it frees would otherwise give a later run room the test took away.
  bool asideRemoved() const {
    return QTest::qWaitFor(
        [&] {
          return QDir(f.state)
              .entryList({".removing-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
              .isEmpty();
        },
        120000);
  }
  QStringList points() const {
    return QDir(f.drive + "/Halvorn Backup/Points").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  }
};

// Waits, ending the eject polls' waits as they come, until the model has
// nothing left in flight and the decision log has `lines` lines.
bool settled(BackupModel& model, Sim& s, qsizetype lines) {
  return QTest::qWaitFor(
      [&] {
        while (s.f.platform.clock->endWaits()) {
        }
        return !model.launching() && !model.ejecting() && s.decisions().size() >= lines;
      },
      3 * 60 * 1000);
}

const QString backupLine =
    "Backup exited: 0; PID matched: true; status: %1; auto eject: true; USB mounted: true";

// Back Up Now on a state folder that cannot take the run's record: the
// engine ends without one, and the model says the backup couldn't run.
std::optional<QString> backUpNowFails(BackupModel& model) {
  model.startBackup();
  if (!model.launching()) return std::nullopt;
  if (!QTest::qWaitFor([&] { return !model.launching(); }, 120000)) return std::nullopt;
  return model.error();
}

}  // namespace

class LongRunsEndToEndTest : public QObject {
  Q_OBJECT

 private slots:
  // The state folder is a small tmpfs that another program has filled: two
  // Back Up Nows in a row each say that the backup couldn't run because the
  // computer's disk is full, naming the folder, while the record in view is
  // still the last one the engine could write.
  void backUpNowOnAFullStateFolder() {
    Sim s;
    OwnDisk disk;
    if (!disk.mount(s.f.state, 3)) return;
    QVERIFY(s.setUp());
    QCOMPARE(s.f.engine({"run"}), 0);
    const auto model = s.model();
    const RunStatus before = *model->run();
    QVERIFY(s.asideRemoved());
    QVERIFY(disk.fill());

    for (int attempt = 0; attempt < 2; ++attempt) {
      const std::optional<QString> error = backUpNowFails(*model);
      QVERIFY(error);
      QVERIFY2(error->startsWith("The backup couldn't run. The computer's disk is full: Halvorn "
                                 "Backup has no room for its records in \u201C"),
               qPrintable(*error));
      QVERIFY2(error->contains(s.f.state), qPrintable(*error));
      QVERIFY(!error->contains("[Errno"));
      QCOMPARE(model->run()->runID, before.runID);
    }
  }

  // A state folder that may not be changed (immutable): the same, with the
  // cause.
  void backUpNowOnAStateFolderThatMayNotChange() {
    if (::geteuid() != 0) QSKIP("making a folder immutable needs root");
    Sim s;
    QVERIFY(s.setUp());
    QCOMPARE(s.f.engine({"run"}), 0);
    const auto model = s.model();
    if (QProcess::execute("/usr/bin/chattr", {"+i", s.f.state}) != 0)
      QSKIP("the temporary folder's file system has no immutable flag");
    const auto mutableAgain = qScopeGuard([&] {
      QProcess::execute("/usr/bin/chattr", {"-i", s.f.state});
    });
    const std::optional<QString> error = backUpNowFails(*model);
    QVERIFY(error);
    QVERIFY2(error->startsWith("The backup couldn't run. Halvorn Backup isn't allowed to change "
                               "its records in \u201C"),
             qPrintable(*error));
    QVERIFY2(error->contains(s.f.state), qPrintable(*error));
  }

  void firstBackupMarksTestsAndEjectsThenUnchangedEjects() {
    Sim s;
    QVERIFY(s.setUp());
    s.forgetMarker();
    s.f.platform.defaults->setValue("testAfterBackup", true);
    s.f.platform.defaults->setValue("automaticEject", true);
    const auto model = s.model();
    QVERIFY(model->usbConnected());
    QCOMPARE(model->connectedTrustedUUID(), std::optional(uuidA));
    QVERIFY(model->markedUUIDs().isEmpty());

    model->startBackup();
    QVERIFY(model->launching());
    QVERIFY(!model->currentAction());  // marking first, nothing launched yet
    QVERIFY(settled(*model, s, 6));
    QVERIFY(model->markedUUIDs().contains(uuidA));
    QCOMPARE(s.decisions(),
             (QStringList{backupLine.arg("completed"),
                          "New recovery point published; restore test runs before any ejection.",
                          "Restore test after backup exited: 0; status: verified",
                          "Automatic ejection approved.", "Starting safe ejection engine.",
                          "Ejection engine exited: 0; USB mounted: false"}));
    QCOMPARE(model->ejectMessage(), std::optional<QString>("Office ejected. Safe to unplug."));
    QVERIFY(!model->error());
    QVERIFY(!QFileInfo::exists(s.f.drive));
    QCOMPARE(model->currentAction(), std::optional<RunKind>(RunKind::test));
    QCOMPARE(model->lastTestRun()->status, "verified");
    QVERIFY(QFileInfo(s.f.state + "/ejection-decision.log").permissions() ==
            (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
             QFileDevice::WriteUser));

    // Nothing changed since: no restore test, and the drive is ejected.
    s.remount();
    model->refresh();
    QVERIFY(!model->ejectMessage());
    model->startBackup();
    QVERIFY(settled(*model, s, 10));
    QCOMPARE(s.decisions().mid(6),
             (QStringList{backupLine.arg("unchanged"), "Automatic ejection approved.",
                          "Starting safe ejection engine.",
                          "Ejection engine exited: 0; USB mounted: false"}));
    QCOMPARE(model->currentAction(), std::optional<RunKind>(RunKind::backup));
    QVERIFY(!QFileInfo::exists(s.f.drive));
  }

  void failedChainedTestWithholdsEjection() {
    Sim s;
    QVERIFY(s.setUp());
    s.f.platform.defaults->setValue("automaticEject", true);
    const auto model = s.model();
    // The moment the chained test is launched, a published file goes bad.
    connect(model.get(), &BackupModel::currentActionChanged, model.get(), [&] {
      if (model->currentAction() != RunKind::test) return;
      const QString point = s.f.drive + "/Halvorn Backup/Points/" + s.points().first();
      QDirIterator files(point, QDir::Files, QDirIterator::Subdirectories);
      while (files.hasNext()) {
        const QString file = files.next();
        if (file.endsWith("a.txt")) ModelFixture::write(file, "tampered");
      }
    });
    model->startBackup();
    QVERIFY(settled(*model, s, 4));
    const QStringList lines = s.decisions();
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], backupLine.arg("completed"));
    QVERIFY2(
        lines[2].startsWith("Restore test after backup exited: ") && !lines[2].endsWith("verified"),
        qPrintable(lines[2]));
    QCOMPARE(lines[3], "Automatic ejection withheld: restore test after backup did not pass.");
    QCOMPARE(model->error(),
             std::optional<QString>("The restore test after the backup did not pass, so the "
                                    "drive was not ejected. Check the activity log."));
    QVERIFY(QFileInfo::exists(s.f.drive));
  }

  // Automatic ejection off, and the drive unplugged as the restore test after
  // the backup starts: the test says it didn't run, and nothing claims an
  // ejection was held back.
  void chainedTestWithoutItsDriveSaysWhy() {
    Sim s;
    QVERIFY(s.setUp());
    const auto model = s.model();
    connect(model.get(), &BackupModel::currentActionChanged, model.get(), [&] {
      if (model->currentAction() == RunKind::test) QDir().rename(s.f.drive, s.f.drive + ".away");
    });
    model->startBackup();
    QVERIFY(settled(*model, s, 4));
    QCOMPARE(s.decisions()[1],
             "New recovery point published; restore test runs before any ejection.");
    QCOMPARE(model->run()->status, "skipped");
    QCOMPARE(model->error(),
             std::optional<QString>("The restore test didn't run. No trusted drive is connected, "
                                    "unlocked, encrypted and writable."));
  }

  void busyEngineAndCancel() {
    Sim s;
    QVERIFY(s.setUp());
    const auto model = s.model();

    // Another engine run holds the lock, stopped while it publishes.
    StoppedRun other(s.f);
    QTRY_VERIFY_WITH_TIMEOUT(QDir(s.f.drive + "/Halvorn Backup/Points")
                                 .entryList(QDir::Hidden | QDir::Dirs)
                                 .join(',')
                                 .contains(".pending-"),
                             60000);
    model->startBackup();
    QVERIFY(settled(*model, s, 2));
    QCOMPARE(model->error(), std::optional<QString>("Another backup is already running."));
    QVERIFY(s.decisions()[0].startsWith("Backup exited: 75; PID matched: false; "));

    // Cancel the stopped run: it ends cancelled and publishes nothing.
    model->refresh();
    QVERIFY(model->run() && model->run()->status == "running");
    model->cancel();
    QCOMPARE(model->error(),
             std::optional<QString>(
                 "Cancellation requested. Waiting for the current operation to stop safely."));
    QVERIFY(QFileInfo::exists(s.f.state + "/cancel-" + model->run()->runID));
    QCOMPARE(other.finish(), 130);
    model->refresh();
    QCOMPARE(model->run()->status, "cancelled");
    QVERIFY(!QFileInfo::exists(s.f.drive + "/Halvorn Backup/CURRENT.json"));
    QVERIFY(s.points().isEmpty());
    QVERIFY(!QFileInfo::exists(s.f.state + "/cancel-" + model->run()->runID));
  }

  void cancelAModelRun() {
    Sim s;
    QVERIFY(s.setUp());
    qputenv("HALVORN_SIM_STOP_AT", "pending");
    const auto model = s.model();
    StoppedEngines engines;
    model->startBackup();
    qunsetenv("HALVORN_SIM_STOP_AT");
    QTRY_VERIFY_WITH_TIMEOUT((model->refresh(), model->run() && model->run()->status == "running" &&
                                                    model->run()->components.value("Documents") ==
                                                        RunStatus::ComponentState::staged),
                             60000);
    model->cancel();
    QCOMPARE(model->error(),
             std::optional<QString>(
                 "Cancellation requested. Waiting for the current operation to stop safely."));
    QVERIFY(engines.finish());
    QVERIFY(settled(*model, s, 1));
    QCOMPARE(model->run()->status, "cancelled");
    QVERIFY(
        s.decisions()[0].startsWith("Backup exited: 130; PID matched: true; status: cancelled"));
    QVERIFY(s.points().isEmpty());
    // The waiting text gives way to the outcome.
    QCOMPARE(model->error(),
             std::optional<QString>("Backup cancelled. Earlier recovery points are unchanged."));
  }

  // A run the engine skips (no usable drive) says why, and being no backup
  // it adds no ejection note.
  void skippedRunsSayWhy_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("drives");  // "unplugged" or "two trusted"
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("decisions");
    const QString none = "No trusted drive is connected, unlocked, encrypted and writable.";
    const QString two = "More than one trusted drive is connected; connect one at a time.";
    const QString exited =
        "Backup exited: 69; PID matched: true; status: skipped; auto eject: true; USB mounted: %1";
    QTest::newRow("backup, drive unplugged")
        << "run"
        << "unplugged"
        << "Nothing was backed up. " + none << QStringList{exited.arg("false")};
    QTest::newRow("restore test, drive unplugged")
        << "audit"
        << "unplugged"
        << "The restore test didn't run. " + none << QStringList{};
    QTest::newRow("backup, two trusted drives")
        << "run"
        << "two trusted"
        << "Nothing was backed up. " + two << QStringList{exited.arg("true")};
    QTest::newRow("restore test, two trusted drives")
        << "audit"
        << "two trusted"
        << "The restore test didn't run. " + two << QStringList{};
  }
  void skippedRunsSayWhy() {
    QFETCH(QString, action);
    QFETCH(QString, drives);
    QFETCH(QString, error);
    QFETCH(QStringList, decisions);
    Sim s;
    QVERIFY(s.setUp());
    if (drives == "unplugged")
      QVERIFY(QDir().rename(s.f.drive, s.f.drive + ".away"));
    else
      QCOMPARE(s.f.engine({"trust", "--uuid", uuidB, "--name", "Home"}), 0);
    s.f.platform.defaults->setValue("automaticEject", true);
    const auto model = s.model();
    startRun(*model, action);
    QVERIFY(model->launching());
    QVERIFY(settled(*model, s, decisions.size()));
    QCOMPARE(model->run()->status, "skipped");
    QCOMPARE(model->error(), std::optional<QString>(error));
    QCOMPARE(s.decisions(), decisions);
  }

  // Two trusted drives connected: ejecting one by its UUID ejects that one,
  // and the other one, still mounted, does not hide the success.
  void ejectOneOfTwoDrives() {
    Sim s;
    QVERIFY(s.setUp());
    QCOMPARE(s.f.engine({"trust", "--uuid", uuidB, "--name", "Home"}), 0);
    const auto model = s.model();
    QTRY_COMPARE_WITH_TIMEOUT(model->connectedTrustedDrives().size(), 2, 20000);
    model->ejectUSB(uuidB.toLower());
    QCOMPARE(model->ejectingDrive().value_or(DriveRow()).name, "Home");
    QCOMPARE(model->driveInUse().value_or(DriveRow()).uuid, uuidB);
    QVERIFY(settled(*model, s, 2));
    QCOMPARE(s.decisions()[1], "Ejection engine exited: 0; USB mounted: false");
    QVERIFY(!model->error());
    QVERIFY(!model->ejectingDrive());
    QCOMPARE(model->ejectMessage(), std::optional<QString>("Home ejected. Safe to unplug."));
    QVERIFY(!QFileInfo::exists(s.driveB) && QFileInfo::exists(s.f.drive));
    model->refresh();
    QVERIFY(model->usbConnected());
    QCOMPARE(model->ejectMessage(), std::optional<QString>("Home ejected. Safe to unplug."));
    // The ejected drive plugged in again hides it.
    QVERIFY(QDir().rename(s.driveB + ".ejected", s.driveB));
    s.mountDrives();
    model->refresh();
    QVERIFY(!model->ejectMessage());
  }

  void ejectionFailureFromTheEngine() {
    Sim s;
    QVERIFY(s.setUp());
    s.mountDrives({{"failures", 99}, {"output", "Disk busy"}});
    const auto model = s.model();
    model->ejectUSB();
    QVERIFY(settled(*model, s, 2));
    QVERIFY(s.decisions()[1].startsWith("Ejection engine exited: 1; USB mounted: true"));
    const auto reason = model->lastEjectFailure();
    QVERIFY(reason && !reason->isEmpty());
    QCOMPARE(model->error(), reason);
    QVERIFY(QFileInfo::exists(s.f.drive));
  }

  void secondDriveWithACopyOfTheLibrary() {
    Sim s;
    QVERIFY(s.setUp());
    QCOMPARE(s.f.engine({"run"}), 0);
    const auto model = s.model();
    QTRY_COMPARE_WITH_TIMEOUT(model->drives().size(), 2, 20000);
    const DriveRow a = model->drives()[0].uuid == uuidA ? model->drives()[0] : model->drives()[1];
    const DriveRow b = model->drives()[0].uuid == uuidB ? model->drives()[0] : model->drives()[1];
    QVERIFY(!b.trusted && b.connected);

    QStringList messages;
    connect(model.get(), &BackupModel::driveMessageChanged, model.get(),
            [&] { messages.append(model->driveMessage().value_or("-")); });
    model->addDrive(b, "Home", "secondary", a);
    QTRY_VERIFY_WITH_TIMEOUT(
        !model->driveBusy() && model->driveMessage() && model->driveMessage()->startsWith("Copied"),
        60000);
    QCOMPARE(messages.first(),
             "Copying backups from Office and checking every file. This can take several minutes…");
    QVERIFY2(!model->driveError(), qPrintable(model->driveError().value_or("")));
    QVERIFY(QRegularExpression(
                "^Copied and checked [1-9][0-9]* files\\. Home is now a trusted drive\\. "
                "Eject one drive before backing up\\.$")
                .match(*model->driveMessage())
                .hasMatch());
    QVERIFY(model->trustedUUIDs().contains(uuidB));
    QVERIFY(model->markedUUIDs().contains(uuidB));
    QTRY_VERIFY_WITH_TIMEOUT(model->trustedDrives().size() == 2, 20000);

    // The copy passes a restore test on its own.
    QDir().rename(s.f.drive, s.f.drive + ".away");
    QCOMPARE(s.f.engine({"audit"}), 0);
    model->refresh();
    QCOMPARE(model->run()->status, "verified");

    // Role change and removal report their texts.
    const DriveRow home = model->trustedDrives()[0].uuid == uuidB ? model->trustedDrives()[0]
                                                                  : model->trustedDrives()[1];
    model->setRole(home, "primary");
    QCOMPARE(model->driveMessage(), std::optional<QString>("Saving…"));
    QTRY_COMPARE_WITH_TIMEOUT(model->driveMessage(), std::optional<QString>("Home is now primary."),
                              20000);
    QTRY_VERIFY(!model->driveBusy());
    model->removeDrive(home);
    QTRY_COMPARE_WITH_TIMEOUT(
        model->driveMessage(),
        std::optional<QString>("Home is no longer trusted. Nothing on it was erased."), 20000);
    QVERIFY(!model->trustedUUIDs().contains(uuidB));
  }
};

QTEST_GUILESS_MAIN(LongRunsEndToEndTest)
#include "model_long_runs_e2e_test.moc"
