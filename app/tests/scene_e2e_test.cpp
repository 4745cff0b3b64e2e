// The app's scene end to end: the real main window, command menu and views
// on the real model, driving halvorn-engine-sim on a simulated drive. A
// backup started from the window goes through its states on the overview
// and lists its events on the activity page; a backup started from the
// command menu finishes and publishes its point after the app has quit.
#include "app_scene.h"
#include "backup_model.h"
#include "model_fixture.h"
#include "shell_state.h"
#include "testing/quick_items.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <signal.h>

Q_IMPORT_QML_PLUGIN(Halvorn_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_KitPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_ScreensPlugin)

namespace {

QByteArray read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int countSelected(QQuickItem* root) {
  int n = root->metaObject()->indexOfProperty("isSelected") >= 0 &&
                  root->property("isSelected").toBool()
              ? 1
              : 0;
  for (QQuickItem* child : root->childItems()) n += countSelected(child);
  return n;
}

int countItems(QQuickItem* root, const char* property) {
  int n = root->isVisible() && root->metaObject()->indexOfProperty(property) >= 0 ? 1 : 0;
  for (QQuickItem* child : root->childItems()) n += countItems(child, property);
  return n;
}

}  // namespace

class SceneE2ETest : public QObject {
  Q_OBJECT

  std::unique_ptr<ModelFixture> fixture;

  // A trusted simulated drive and one folder source of `megabytes` of data.
  void prepare(int megabytes) {
    fixture = std::make_unique<ModelFixture>();
    const QString docs = fixture->root.filePath("Documents");
    QByteArray data(1024 * 1024, '\0');
    for (int i = 0; i < megabytes; ++i) {
      for (qsizetype j = 0; j < data.size(); j += 8)
        *reinterpret_cast<quint64*>(data.data() + j) = QRandomGenerator::global()->generate64();
      ModelFixture::write(docs + QStringLiteral("/part-%1.bin").arg(i), data);
    }
    QCOMPARE(fixture->engine({"trust", "--uuid", ModelFixture::driveUUID, "--name", "Office"}), 0);
    QCOMPARE(
        fixture->engine({"add-source", "--name", "Documents", "--type", "folder", "--path", docs}),
        0);
  }

  // The model once the engine's first drive list shows the drive; none when
  // it never does.
  std::unique_ptr<BackupModel> makeModel() {
    auto model = fixture->model();
    if (!QTest::qWaitFor([&] { return model->connectedDrive().has_value(); }, 30000))
      return nullptr;
    return model;
  }

 private slots:
  void backupFromTheOverview() {
    prepare(1);
    auto model = makeModel();
    QVERIFY(model);
    QVERIFY(model->connectedDrive());
    AppScene scene(model.get(), false);
    QQuickWindow* window = scene.window();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* state = qmlEngine(window)->singletonInstance<ShellState*>(
        qmlTypeId("Halvorn.Shell", 1, 0, "ShellState"));
    QVERIFY(state);
    QCOMPARE(state->overview().kind, OverviewState::Kind::empty);

    QQuickItem* backUp = findItem(window->contentItem(), "banner:Back Up Now");
    QVERIFY(backUp);
    clickCentre(window, backUp);

    // Working, with the item rows filling; then safe once the backup and
    // its chained restore test have passed.
    QStringList kinds;
    int mostRows = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        ([&] {
          model->refresh();
          const QString kind =
              QMetaEnum::fromType<OverviewState::Kind>().valueToKey(int(state->overview().kind));
          if (kinds.isEmpty() || kinds.last() != kind) kinds << kind;
          mostRows = qMax(mostRows, countItems(window->contentItem(), "item"));
          return kind == QLatin1String("safe");
        }()),
        120000);
    QVERIFY2(kinds.contains("working"), qPrintable(kinds.join(", ")));
    QCOMPARE(kinds.last(), QString("safe"));
    QVERIFY2(mostRows >= 1, "no item row was shown while the backup ran");
    QVERIFY(model->lastBackupRun().has_value());

    // Ctrl+5: the activity page with exactly one selected sidebar row, and
    // the run's events in its list.
    QTest::keyClick(window, Qt::Key_5, Qt::ControlModifier);
    QQuickItem* root = findItem(window->contentItem(), "rootView");
    QVERIFY(root);
    QCOMPARE(root->property("screen").toString(), QString("activity"));
    QCOMPARE(countSelected(root), 1);
    // The engine logs the final step twice; the list shows it once.
    const QList<LogEvent>& events = model->events();
    QVERIFY(events.size() >= 2);
    QCOMPARE(events.last().stage, events[events.size() - 2].stage);
    QCOMPARE(events.last().detail, events[events.size() - 2].detail);
    const QList<ActivityLine> rows = state->activityRows();
    QCOMPARE(rows.size(), qMin<qsizetype>(events.size() - 1, 40));
    QCOMPARE(rows.last().stage, model->events().last().stage);
    QQuickItem* list = findItem(window->contentItem(), "activityList");
    QVERIFY(list);
    QCOMPARE(list->property("count").toInt(), rows.size());
  }

  void backupOutlivesTheApp() {
    prepare(96);  // enough data that the run is still going when the app quits
    auto model = makeModel();
    QVERIFY(model);
    QVERIFY(model->connectedDrive());
    auto scene = std::make_unique<AppScene>(model.get(), false);
    QVERIFY(scene->window());
    QObject* action = nullptr;
    for (QObject* o : scene->window()->findChildren<QObject*>())
      if (o->property("text").toString() == QLatin1String("Back Up Now") &&
          o->inherits("QQuickAction"))
        action = o;
    QVERIFY(action);
    QVERIFY(action->property("enabled").toBool());
    QMetaObject::invokeMethod(action, "trigger");

    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                               model->refresh();
                               return model->run() &&
                                      model->run()->status == QLatin1String("running");
                             }()),
                             60000);
    const QString runID = model->run()->runID;
    const qint64 pid = model->run()->pid;
    QVERIFY(!action->property("enabled").toBool());

    // The app quits: its scene and model go away while the engine runs.
    scene.reset();
    model.reset();
    QVERIFY2(::kill(pid_t(pid), 0) == 0, "the engine was stopped with the app");

    QTRY_VERIFY_WITH_TIMEOUT(QJsonDocument::fromJson(read(fixture->state + "/status.json"))
                                     .object()["status"]
                                     .toString() == QLatin1String("completed"),
                             120000);
    const QJsonObject current =
        QJsonDocument::fromJson(read(fixture->drive + "/Halvorn Backup/CURRENT.json")).object();
    QCOMPARE(current["runID"].toString(), runID);
  }
};

QTEST_MAIN(SceneE2ETest)
#include "scene_e2e_test.moc"
