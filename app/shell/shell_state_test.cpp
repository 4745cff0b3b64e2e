// ShellState on the real model (simulated engine, temporary state folder,
// a clock set by hand): a change of the model reaches QML only when what
// ShellState hands it differs, so the once-a-second refresh of an idle
// model redraws nothing, while a time text that moves on is still passed on.
#include "backup_model.h"
#include "model_fixture.h"
#include "shell_state.h"

#include <QSignalSpy>
#include <QtTest>

class ShellStateTest : public QObject {
  Q_OBJECT

 private slots:
  void ticksPassOnOnlyWhatDiffers() {
    ModelFixture f;
    f.trustDrive();
    const double started = f.platform.clock->time - 600;
    ModelFixture::write(f.state + "/status.json", runRecord("r1", started, "completed", {{"finished", started + 60}}));
    ModelFixture::write(f.state + "/history/r1.json", runRecord("r1", started, "completed", {{"finished", started + 60}}));
    const auto model = f.model();
    QTRY_COMPARE_WITH_TIMEOUT(model->trustedDrives().size(), 1, 20000);
    ShellState state(model.get());
    QCOMPARE(state.trustedDrives().size(), 1);
    const QString subtitle = state.activitySubtitle();
    QVERIFY2(subtitle.startsWith("Last run today at "), qPrintable(subtitle));

    QSignalSpy modelChanges(model.get(), &BackupModel::changed);
    QSignalSpy changes(&state, &ShellState::changed);
    QSignalSpy driveChanges(&state, &ShellState::trustedDrivesChanged);
    const int revision = state.revision();
    for (int i = 0; i < 3; ++i) f.tick(*model, 1);
    QVERIFY(modelChanges.size() >= 3);
    QCOMPARE(changes.size(), 0);
    QCOMPARE(driveChanges.size(), 0);
    QCOMPARE(state.revision(), revision);

    // Two days on, "today at" has become a date: the texts that show it
    // change, and the drive list stays as it was.
    f.tick(*model, 2 * 86400);
    QVERIFY(changes.size() >= 1);
    QVERIFY(state.revision() > revision);
    QVERIFY(state.activitySubtitle() != subtitle);
    QCOMPARE(driveChanges.size(), 0);

    // A user default is passed on at once.
    const int before = int(changes.size());
    model->defaults().setValue("automaticBackups", true);
    QCOMPARE(changes.size(), before + 1);
  }
};

QTEST_MAIN(ShellStateTest)
#include "shell_state_test.moc"
