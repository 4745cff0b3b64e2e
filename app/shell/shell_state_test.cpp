// ShellState and the drive cards' DriveState on the real model (simulated
// engine, temporary state folder, a clock set by hand): a change of the model
// reaches QML only when what the model publishes differs, so the once-a-second
// refresh of an idle model redraws nothing, while a time text that moves on
// is still passed on.
#include "backup_model.h"
#include "drive_state.h"
#include "exit_status.h"
#include "model_fixture.h"
#include "platform/simulated_volume_monitor.h"
#include "shell_state.h"
#include "testing/stand_in_engine.h"
#include "testing/stopped_run.h"
#include "trusted_drive.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The banner's buttons or the panel's rows as "Title" or "Title (off)".
template <typename Choice>
QString titles(const QList<Choice>& items) {
  QStringList out;
  for (const Choice& item : items) out << item.title + (item.enabled ? "" : " (off)");
  return out.join(", ");
}

}  // namespace

class ShellStateTest : public QObject {
  Q_OBJECT

 private slots:
  void ticksPassOnOnlyWhatDiffers() {
    ModelFixture f;
    f.trustDrive();
    const double started = f.platform.clock->time - 600;
    ModelFixture::write(f.state + "/status.json",
                        runRecord("r1", started, "completed", {{"finished", started + 60}}));
    ModelFixture::write(f.state + "/history/r1.json",
                        runRecord("r1", started, "completed", {{"finished", started + 60}}));
    const auto model = f.model();
    QTRY_COMPARE_WITH_TIMEOUT(model->trustedDrives().size(), 1, 20000);
    ShellState state(model.get());
    DriveState drives(model.get());
    QCOMPARE(drives.trusted().size(), 1);
    const QString subtitle = state.activitySubtitle();
    QVERIFY2(subtitle.startsWith("Last run today at "), qPrintable(subtitle));

    QSignalSpy modelChanges(model.get(), &BackupModel::contentChanged);
    QSignalSpy changes(&state, &ShellState::changed);
    QSignalSpy driveChanges(&drives, &DriveState::trustedChanged);
    for (int i = 0; i < 3; ++i) f.tick(*model, 1);
    QCOMPARE(modelChanges.size(), 0);
    QCOMPARE(changes.size(), 0);
    QCOMPARE(driveChanges.size(), 0);

    // Two days on, "today at" has become a date: the texts that show it
    // change, and the drive list stays as it was.
    f.tick(*model, 2 * 86400);
    QCOMPARE(changes.size(), 1);
    QVERIFY(state.activitySubtitle() != subtitle);
    QCOMPARE(driveChanges.size(), 0);

    // A user default is passed on at once.
    const int before = int(changes.size());
    model->defaults().setValue("automaticBackups", true);
    QCOMPARE(changes.size(), before + 1);
  }

  // The engine writes its final record before it tidies up and exits: from
  // that record on, the run is over for the user. Its outcome shows, the
  // drive card shows the new backup, and nothing offers a cancel that could
  // no longer take effect.
  void aRunIsOverOnceItsFinalRecordIsWritten() {
    ModelFixture f;
    // The run's outcome would be a warning on a nearly full drive.
    if (!f.driveOnItsOwnDisk()) return;
    f.trustDrive();
    f.addFolderSource("Documents", f.home + "/Documents");
    f.platform.defaults->setValue("testAfterBackup", false);
    const auto model = f.model();
    QTRY_COMPARE_WITH_TIMEOUT(model->trustedDrives().size(), 1, 20000);
    QVERIFY(!model->trustedDrives()[0].libraryCreated);
    ShellState state(model.get());
    StoppedEngines engines;

    qputenv("HALVORN_SIM_STOP_AT", "final");
    model->startBackup();
    qunsetenv("HALVORN_SIM_STOP_AT");
    QCOMPARE(state.overview().title, "Starting…");
    QCOMPARE(state.overview().detail, "");
    QCOMPARE(state.idleText(), "Starting…");
    // The engine has written its final record (and its history entry) and
    // stopped itself there.
    const auto stopped = [&] { return model->run() && processState(model->run()->pid) == 'T'; };
    QTRY_VERIFY_WITH_TIMEOUT((model->refresh(), model->finishing() && stopped()), 60000);
    model->refresh();
    QCOMPARE(model->run()->status, "completed");
    QVERIFY(model->isRunning());  // its engine has not exited yet
    QCOMPARE(state.overview().title, "No restore test yet");
    QCOMPARE(titles(state.bannerButtons()), "Test Restore Now (off)");
    QVERIFY(state.idleText().startsWith("Nothing running."));
    QCOMPARE(titles(state.panel().rows.mid(0, 2)), "Back Up Now (off), Test Restore (off)");
    QVERIFY(!state.commandMenu().cancelSafely);
    QTRY_VERIFY_WITH_TIMEOUT(model->trustedDrives()[0].libraryCreated.has_value(), 20000);
    QVERIFY(model->finishing());

    QVERIFY(engines.finish());
    QTRY_VERIFY_WITH_TIMEOUT(!model->launching(), 60000);
    QVERIFY(!model->finishing());
    QCOMPARE(titles(state.bannerButtons()), "Test Restore Now");
  }

  // Two trusted drives connected and the second one ejected: the window and
  // the panel name that drive, only its pill reads "In use", and the idle
  // line says neither "Nothing running" during the ejection nor that a
  // drive is still to be connected.
  void ejectingTheSecondOfTwoDrivesNamesIt() {
    ModelFixture f;
    f.mount(true, true);
    QCOMPARE(f.engine({"trust", "--uuid", ModelFixture::driveUUID, "--name", "Office"}), 0);
    QCOMPARE(f.engine({"trust", "--uuid", ModelFixture::secondUUID, "--name", "Travel"}), 0);
    AppPlatform platform = f.platform.make({"halvorn-backup-sim", "--state", f.state}, f.resources,
                                           f.root.filePath("default-state"));
    platform.volumes = std::make_unique<SimulatedVolumeMonitor>(f.volumesFile);
    const auto model = std::make_unique<BackupModel>(std::move(platform));
    QTRY_COMPARE_WITH_TIMEOUT(model->connectedTrustedDrives().size(), 2, 20000);
    ShellState state(model.get());
    DriveState drives(model.get());
    const auto pills = [&] {
      QStringList out;
      for (const TrustedDrive& drive : drives.trusted())
        out << drive.row.name + ": " + drive.pill.text;
      return out.join(", ");
    };
    QCOMPARE(state.panel().pillText, "2 drives connected");
    QCOMPARE(
        state.idleText(),
        "Nothing running. Backups use one trusted drive at a time: eject the others to back up.");
    // The engine refuses to back up or test with two drives: the buttons
    // say why instead of offering it.
    QCOMPARE(titles(state.bannerButtons()), "Back Up Now (off), Test Restore (off)");
    QCOMPARE(state.bannerNote(),
             "Office and Travel are connected. Backups and restore tests use one drive at a time: "
             "eject one to start.");
    QCOMPARE(titles(state.panel().rows).left(41), "Back Up Now (off), Test Restore (off), Ej");

    model->ejectUSB(ModelFixture::secondUUID);
    QCOMPARE(state.overview().title, "Ejecting Travel\u2026");
    // Nothing to cancel during an ejection, so no "Cancel Safely".
    QCOMPARE(titles(state.bannerButtons()), "");
    QVERIFY(!titles(state.panel().rows).contains("Cancel Safely"));
    QCOMPARE(state.panel().title, "Ejecting Travel\u2026");
    QCOMPARE(pills(), "Office: Connected, Travel: In use");
    QCOMPARE(state.idleText(), "Ejecting Travel\u2026 Don't unplug it yet.");
    QTRY_VERIFY_WITH_TIMEOUT((f.platform.clock->endWaits(), model->ejectMessage().has_value()),
                             20000);
    QCOMPARE(model->ejectMessage(), std::optional<QString>("Travel ejected. Safe to unplug."));
    QVERIFY(QFileInfo::exists(f.drive) && !QFileInfo::exists(f.secondDrive));

    // Office alone now: the panel and the idle line name it.
    QTRY_COMPARE_WITH_TIMEOUT(model->connectedTrustedDrives().size(), 1, 20000);
    QCOMPARE(state.panel().pillText, "Office connected");
    QCOMPARE(state.idleText(), "Nothing running. Click Back Up Now to back up to Office.");
    QCOMPARE(pills(), "Office: Connected, Travel: Not connected");
    QCOMPARE(titles(state.bannerButtons()), "Back Up Now, Test Restore (off)");
    QCOMPARE(state.bannerNote(), "");
  }

  // A backup to Travel warned of its space; with Office connected beside
  // it, "your drive" could be either, so the warning names Travel.
  void aSpaceWarningNamesItsDriveAmongTwo() {
    ModelFixture f;
    f.mount(true, false);
    QCOMPARE(f.engine({"trust", "--uuid", ModelFixture::driveUUID, "--name", "Office"}), 0);
    f.mount(false, true);
    QCOMPARE(f.engine({"trust", "--uuid", ModelFixture::secondUUID, "--name", "Travel"}), 0);
    f.addFolderSource("Documents", f.home + "/Documents");
    QCOMPARE(f.engine({"run"}), 0);
    QFile status(f.state + "/status.json");
    QVERIFY(status.open(QIODevice::ReadOnly));
    QJsonObject record = QJsonDocument::fromJson(status.readAll()).object();
    status.close();
    QCOMPARE(record["status"].toString(), "completed");
    record["spaceWarning"] = "Only 3 GB left.";
    ModelFixture::write(f.state + "/status.json", QJsonDocument(record).toJson());
    f.mount(true, true);
    AppPlatform platform = f.platform.make({"halvorn-backup-sim", "--state", f.state}, f.resources,
                                           f.root.filePath("default-state"));
    platform.volumes = std::make_unique<SimulatedVolumeMonitor>(f.volumesFile);
    const auto model = std::make_unique<BackupModel>(std::move(platform));
    ShellState state(model.get());
    QCOMPARE(state.overview().title, "Your drive is getting full");
    QTRY_COMPARE_WITH_TIMEOUT(model->connectedTrustedDrives().size(), 2, 20000);
    QCOMPARE(state.overview().title, "Travel is getting full");
    QCOMPARE(state.overview().detail, "Only 3 GB left.");
  }

  // At launch with a trusted drive mounted, the line never asks for a drive
  // to be connected while the engine's drive list is still on its way.
  void atLaunchTheMountedDriveIsNotAskedFor() {
    ModelFixture f;
    f.trustDrive();
    AppPlatform platform = f.platform.make({"halvorn-backup-sim", "--state", f.state}, f.resources,
                                           f.root.filePath("default-state"));
    platform.volumes = std::make_unique<SimulatedVolumeMonitor>(f.volumesFile);
    const auto model = std::make_unique<BackupModel>(std::move(platform));
    ShellState state(model.get());
    QVERIFY(!model->drivesKnown());
    QCOMPARE(state.idleText(), "Nothing running. Click Back Up Now to back up to your drive.");
    QTRY_VERIFY_WITH_TIMEOUT(model->drivesKnown(), 20000);
    QCOMPARE(state.idleText(), "Nothing running. Click Back Up Now to back up to Office.");
  }

  // The record does not say which action wrote it: the app knows it ran a
  // restore test after the backup, and says so.
  void aDrivePulledDuringTheChainedTestNamesTheTest() {
    StandInEngine s;
    s.plan("run", 0, "completed");
    s.plan("audit", ExitStatus::driveUnavailable, "disconnected");
    const auto model = s.f.model();
    ShellState state(model.get());
    model->startBackup();
    QTRY_VERIFY_WITH_TIMEOUT(!model->launching() && s.actions() == QStringList({"run", "audit"}),
                             20000);
    QCOMPARE(state.overview().title, "The drive was disconnected during the last restore test");
  }
};

QTEST_MAIN(ShellStateTest)
#include "shell_state_test.moc"
