// The pages' C++ states on the real model and the simulated engine, with a
// clock set by hand: a refresh that finds nothing new passes nothing on to
// QML, a point label that moves on with the date still does, and so does a
// new run record. The listed sources are announced only when a row differs.
#include "backup_model.h"
#include "listed_source.h"
#include "manage_state.h"
#include "model_fixture.h"
#include "points_page.h"
#include "setup_state.h"
#include "source_list.h"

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
    SourceList sources(model.get());
    model->refreshSources();
    QTRY_COMPARE_WITH_TIMEOUT(sources.listed().size(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!model->pointsLoading(), 20000);
    QTRY_COMPARE(points.groups().size(), 1);

    QSignalSpy manageChanges(&manage, &ManageState::changed);
    QSignalSpy setupChanges(&setup, &SetupState::changed);
    QSignalSpy pointsChanges(&points, &PointsPage::changed);
    QSignalSpy sourceChanges(&sources, &SourceList::listedChanged);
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
    ModelFixture::write(
        f.state + "/status.json",
        runRecord("r2", f.platform.clock->time, "failed", {{"finished", f.platform.clock->time}}));
    f.tick(*model, 1);
    QCOMPARE(manageChanges.size(), 2);
    QCOMPARE(setupChanges.size(), 2);
    QCOMPARE(sourceChanges.size(), 0);

    // A second source is news to the lists of sources, and to the first
    // row too: it gets a hairline below and offers "Remove" in the setup
    // assistant. Turned off, the first row shows "Off" on the Sources page.
    f.addFolderSource("Photos", f.root.filePath("Photos"));
    model->refreshSources();
    QTRY_COMPARE_WITH_TIMEOUT(sourceChanges.size(), 1, 20000);
    QCOMPARE(sources.listed().size(), 2);
    ListedSource first = sources.listed()[0];
    const ListedSource second = sources.listed()[1];
    QVERIFY(first.ruleBelow && first.showsRemove);
    QVERIFY(!second.ruleBelow && second.showsRemove);
    model->setSource(sources.listed()[0].row, false);
    QTRY_COMPARE_WITH_TIMEOUT(sourceChanges.size(), 2, 20000);
    first = sources.listed()[0];
    QVERIFY(!first.row.enabled);
    QCOMPARE(first.look.pillText, QString("Off"));
    QCOMPARE(first.setupLook.pillText, QString("Ready"));
  }
};

QTEST_MAIN(ScreenStatesTest)
#include "screen_states_test.moc"
