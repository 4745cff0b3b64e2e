// The pages' C++ states on the real model and the simulated engine, with a
// clock set by hand: a refresh that finds nothing new passes nothing on to
// QML, a point label that moves on with the date still does, and so does a
// new run record.
#include "backup_model.h"
#include "manage_state.h"
#include "model_fixture.h"
#include "points_page.h"
#include "setup_state.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>

class ScreenStatesTest : public QObject {
  Q_OBJECT

 private slots:
  void ticksPassOnOnlyWhatDiffers() {
    ModelFixture f;
    f.trustDrive();
    f.addFolderSource("Documents", f.root.filePath("Documents"));
    QCOMPARE(f.engine({"run"}), 0);
    // The engine dates the point by the real clock; the model's starts there.
    f.platform.clock->time = double(QDateTime::currentSecsSinceEpoch());
    const auto model = f.model();
    QTRY_COMPARE_WITH_TIMEOUT(model->trustedDrives().size(), 1, 20000);
    ManageState manage(model.get());
    SetupState setup(model.get());
    PointsPage points(model.get());
    QTRY_VERIFY_WITH_TIMEOUT(!model->pointsLoading(), 20000);
    QTRY_COMPARE(points.groups().size(), 1);

    QSignalSpy manageChanges(&manage, &ManageState::changed);
    QSignalSpy setupChanges(&setup, &SetupState::changed);
    QSignalSpy pointsChanges(&points, &PointsPage::changed);
    for (int i = 0; i < 3; ++i) f.tick(*model, 1);
    QCOMPARE(manageChanges.size(), 0);
    QCOMPARE(setupChanges.size(), 0);
    QCOMPARE(pointsChanges.size(), 0);

    // Two days on, the point is no longer "Today": the model's one
    // announcement of the new day reaches every page once.
    const QList<PointDay> groups = points.groups();
    f.tick(*model, 2 * 86400);
    QCOMPARE(pointsChanges.size(), 1);
    QVERIFY(points.groups() != groups);
    QCOMPARE(manageChanges.size(), 1);

    // A new run record is news to every page.
    ModelFixture::write(f.state + "/status.json",
                        runRecord("r2", f.platform.clock->time, "failed", {{"finished", f.platform.clock->time}}));
    f.tick(*model, 1);
    QCOMPARE(manageChanges.size(), 2);
    QCOMPARE(setupChanges.size(), 2);
  }
};

QTEST_MAIN(ScreenStatesTest)
#include "screen_states_test.moc"
