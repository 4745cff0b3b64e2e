// The window's shell on the real model (simulated engine, temporary state
// folder), loaded from the QML module: the sections and their shortcuts,
// the selected look, the attention badge, shortcuts held back behind a modal
// sheet, the setup branch, the activity list's window of events, and the
// running backup's spinner stepping with the model's refresh.
#include "backup_model.h"
#include "login_item_kit.h"
#include "model_fixture.h"
#include "platform/simulated_volume_monitor.h"
#include "shell_state.h"
#include "testing/qml_window.h"
#include "testing/quick_items.h"
#include "testing/stopped_run.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Halvorn_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_KitPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_ScreensPlugin)

namespace {

// The shell's items that are sidebar rows, selected or not.
QList<QQuickItem*> sidebarRows(QQuickItem* root) {
  QList<QQuickItem*> rows;
  for (QQuickItem* item : root->childItems()) {
    if (item->metaObject()->indexOfProperty("isSelected") >= 0 &&
        item->metaObject()->indexOfProperty("modelData") >= 0)
      rows << item;
    rows << sidebarRows(item);
  }
  return rows;
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList selectedTitles(QQuickItem* root) {
  QStringList titles;
  for (QQuickItem* row : sidebarRows(root))
    if (row->property("isSelected").toBool())
      titles << row->property("modelData").value<SectionEntry>().title;
  return titles;
}

}  // namespace

class RootViewTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ModelFixture> fixture;
  std::unique_ptr<BackupModel> model;
  QmlWindow view;
  QQuickWindow* window = nullptr;
  QQuickItem* root = nullptr;

  // The model on the fixture's state folder (or `given`), and a window
  // holding `qml`.
  void open(const QByteArray& qml, std::unique_ptr<BackupModel> given = nullptr) {
    model = given ? std::move(given) : fixture->model();
    QVERIFY2(view.open(model.get(), qml), qPrintable(view.error()));
    window = view.window();
    root = window->findChild<QQuickItem*>("root");
    QVERIFY(root);
  }

  static QByteArray rootWindow(const char* extra = "") {
    return QByteArray(R"(
      import QtQuick
      import QtQuick.Controls.Basic
      import Halvorn.Model
      import Halvorn.Shell
      ApplicationWindow {
        width: 1040; height: 720
        RootView { objectName: "root"; anchors.fill: parent }
        )") +
           extra + "\n}";
  }

 private slots:
  void init() { fixture = std::make_unique<ModelFixture>(); }
  void cleanup() {
    view.close();
    window = nullptr;
    model.reset();
    fixture.reset();
  }

  // With two drives connected, "Eject Drive" asks which, by their names,
  // each drawn as written.
  void ejectChoiceNamesArePlain() {
    const QString second = fixture->root.filePath("drives/Backup B");
    const QString uuidB = QStringLiteral("7C2F0B9E-1D3A-4E5B-8F60-A1B2C3D4E5F6");
    QVERIFY(QDir().mkpath(second));
    QJsonArray volumes;
    for (const auto& [uuid, name, mount, device] :
         {std::tuple{ModelFixture::driveUUID, "Backup A", fixture->drive, "disk4s1"},
          std::tuple{uuidB, "Backup B", second, "disk5s1"}})
      volumes.append(QJsonObject{{"uuid", uuid},
                                 {"name", name},
                                 {"mount", mount},
                                 {"device", device},
                                 {"internal", false},
                                 {"encrypted", true},
                                 {"writable", true}});
    ModelFixture::write(fixture->volumesFile,
                        QJsonDocument(QJsonObject{{"volumes", volumes}}).toJson());
    QCOMPARE(
        fixture->engine({"trust", "--uuid", ModelFixture::driveUUID, "--name", "<b>Office</b>"}),
        0);
    QCOMPARE(fixture->engine({"trust", "--uuid", uuidB, "--name", "Travel"}), 0);
    AppPlatform platform =
        fixture->platform.make({"halvorn-backup-sim", "--state", fixture->state},
                               fixture->resources, fixture->root.filePath("default-state"));
    platform.volumes = std::make_unique<SimulatedVolumeMonitor>(fixture->volumesFile);
    open(R"(
      import QtQuick
      import QtQuick.Controls.Basic
      import Halvorn.Shell
      ApplicationWindow {
        width: 900; height: 700
        CommandMenuBar { objectName: "root"; target: parent }
      })",
         std::make_unique<BackupModel>(std::move(platform)));
    QTRY_COMPARE_WITH_TIMEOUT(model->connectedTrustedDrives().size(), 2, 20000);
    QObject* eject = nullptr;
    for (QObject* object : root->findChildren<QObject*>())
      if (object->inherits("QQuickAction") && object->property("text").toString() == "Eject Drive")
        eject = object;
    QVERIFY(eject);
    QTRY_VERIFY(eject->property("enabled").toBool());
    QMetaObject::invokeMethod(eject, "trigger");
    QTRY_VERIFY(visibleText(window->contentItem(), "Eject <b>Office</b>"));
    expectPlainText(window->contentItem(), "Eject <b>Office</b>");
  }

  void sectionsByShortcut() {
    // Not a first start: a settings file exists, so the shell shows at once.
    ModelFixture::write(fixture->state + "/settings.json", "{}");
    open(rootWindow());
    QCOMPARE(root->property("screen").toString(), QString("overview"));
    QCOMPARE(selectedTitles(root), QStringList{"Overview"});
    const QStringList ids{"overview", "points", "sources", "drives", "activity", "settings"};
    for (int key = 6; key >= 1; --key) {
      QTest::keyClick(window, Qt::Key(Qt::Key_0 + key), Qt::ControlModifier);
      QCOMPARE(root->property("screen").toString(), ids[key - 1]);
      QCOMPARE(selectedTitles(root).size(), 1);
    }
    QTest::keyClick(window, Qt::Key_5, Qt::ControlModifier);
    QCOMPARE(selectedTitles(root), QStringList{"Activity"});
    QCOMPARE(root->property("page").value<QQuickItem*>()->property("showLog"), QVariant(false));
  }

  void onlyTheSelectedPageLives() {
    ModelFixture::write(fixture->state + "/settings.json", "{}");
    open(rootWindow());
    QTest::keyClick(window, Qt::Key_5, Qt::ControlModifier);
    QPointer<QQuickItem> activity = root->property("page").value<QQuickItem*>();
    activity->setProperty("showLog", true);
    QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
    QTRY_VERIFY(activity.isNull());
    QTest::keyClick(window, Qt::Key_5, Qt::ControlModifier);
    QCOMPARE(root->property("page").value<QQuickItem*>()->property("showLog"), QVariant(false));
  }

  // The page shown first is laid out at the window's width: each switch of
  // the settings sits in the middle of its row, the row as high as its
  // one-line title and detail ask, none kept at the height of a wrapped
  // detail from a narrower pass.
  void firstPageKeepsNoHeightOfANarrowerPass() {
    ModelFixture::write(fixture->state + "/settings.json", "{}");
    open(R"(
      import QtQuick
      import QtQuick.Controls.Basic
      import Halvorn.Shell
      ApplicationWindow {
        width: 1040; height: 720
        RootView { objectName: "root"; screen: "settings"; anchors.fill: parent }
      })");
    for (const char* key :
         {"automaticBackups", "testAfterBackup", "automaticEject", "remindTest"}) {
      QQuickItem* toggle = nullptr;
      QTRY_VERIFY((toggle = findItem(root, QStringLiteral("switch:") + key)));
      QQuickItem* row = toggle->parentItem()->parentItem();
      QTRY_COMPARE(row->height(), row->implicitHeight());
      QCOMPARE(toggle->mapToItem(row, QPointF(0, 0)).y(), (row->height() - toggle->height()) / 2);
    }
  }

  // Without a file manager, "Open Logs Folder" says where the folder is, in
  // text the user can select and copy.
  void logsFolderThatCannotBeOpenedIsNamed() {
    ModelFixture::write(fixture->state + "/settings.json", "{}");
    fixture->platform.workspace->opens = false;
    open(rootWindow());
    QTest::keyClick(window, Qt::Key_5, Qt::ControlModifier);
    QQuickItem* button = nullptr;
    QTRY_VERIFY((button = findVisibleItem(window->contentItem(), "openLogs")));
    clickCentre(window, button);
    QCOMPARE(fixture->platform.workspace->opened, QStringList{fixture->state + "/logs"});
    const QString said =
        "The logs folder couldn't be opened. It is here:\n" + fixture->state + "/logs";
    QTRY_VERIFY(findVisibleItem(window->contentItem(), QString(), [&](QQuickItem* item) {
      return item->inherits("QQuickTextEdit") && item->property("text") == said &&
             item->property("selectByMouse").toBool();
    }));
  }

  void shortcutsWaitBehindAModalSheet() {
    ModelFixture::write(fixture->state + "/settings.json", "{}");
    open(rootWindow(R"(Popup { objectName: "sheet"; modal: true; width: 200; height: 100 })"));
    QObject* sheet = window->findChild<QObject*>("sheet");
    QVERIFY(sheet);
    QMetaObject::invokeMethod(sheet, "open");
    QTRY_VERIFY(sheet->property("opened").toBool());
    QTest::keyClick(window, Qt::Key_5, Qt::ControlModifier);
    QCOMPARE(root->property("screen").toString(), QString("overview"));
    QMetaObject::invokeMethod(sheet, "close");
    QTRY_VERIFY(!sheet->property("visible").toBool());
    QTest::keyClick(window, Qt::Key_5, Qt::ControlModifier);
    QCOMPARE(root->property("screen").toString(), QString("activity"));
  }

  void badgeFollowsTheOverallState() {
    // A finished backup and no restore test: the reminder needs attention.
    ModelFixture::write(fixture->state + "/settings.json", "{}");
    ModelFixture::write(fixture->state + "/history/20261215T100000Z-aaaaaaaaaa.json",
                        runRecord("20261215T100000Z-aaaaaaaaaa", 1'765'792'800, "completed",
                                  {{"finished", 1'765'793'000}}));
    open(rootWindow());
    auto* state = view.engine()->singletonInstance<ShellState*>(
        qmlTypeId("Halvorn.Shell", 1, 0, "ShellState"));
    QVERIFY(state);
    QCOMPARE(state->overview().title, QString("No restore test yet"));
    QCOMPARE(state->overview().isAttention(), true);
    model->defaults().setValue("remindTest", false);
    QCOMPARE(state->overview().kind, OverviewState::Kind::safe);
    QCOMPARE(state->overview().isAttention(), false);
  }

  // A banner button acts by the action its value names: after a failed
  // backup, "Show Activity" opens the activity section.
  void bannerButtonActsByItsAction() {
    ModelFixture::write(fixture->state + "/settings.json", "{}");
    ModelFixture::write(fixture->state + "/status.json",
                        runRecord("20261215T100000Z-aaaaaaaaaa", 1'765'792'800, "failed",
                                  {{"finished", 1'765'793'000}}));
    open(rootWindow());
    QQuickItem* button = nullptr;
    QTRY_VERIFY((button = findVisibleItem(window->contentItem(), "banner:Show Activity")));
    clickCentre(window, button);
    QCOMPARE(root->property("screen").toString(), QString("activity"));
    QCOMPARE(selectedTitles(root), QStringList{"Activity"});
  }

  void loginItemFromQml() {
    ModelFixture::write(fixture->state + "/settings.json", "{}");
    open(rootWindow(R"(
      property var said: LoginItem.sync(true)
      property var saidOff: undefined
      function turnOff() { saidOff = LoginItem.sync(false) })"));
    const QString entry = fixture->home + "/.config/autostart/halvorn-backup.desktop";
    QVERIFY(window->property("said").isNull() || !window->property("said").isValid());
    QVERIFY(QFile::exists(entry));
    // The app was started with "--state": it comes back at login on the same
    // folder, not on the default one.
    QVERIFY2(readAll(entry).contains("\" \"--state\" \"" + fixture->state.toUtf8() + "\"\n"),
             readAll(entry));
    QMetaObject::invokeMethod(window, "turnOff");
    QVERIFY(!QFile::exists(entry));

    // Started on the default folder, the entry starts the program alone.
    ModelFixture other;
    const auto onDefault = other.model({"halvorn-backup-sim"});
    const QString otherEntry = other.home + "/.config/autostart/halvorn-backup.desktop";
    QVERIFY(LoginItemKit(onDefault.get()).sync(true).isNull());
    QVERIFY2(readAll(otherEntry)
                 .contains("Exec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\"\n"),
             readAll(otherEntry));
  }

  void firstStartShowsOnlyTheSetup() {
    open(rootWindow());
    QVERIFY(model->startedEmpty());
    QCOMPARE(root->property("showsSetup"), QVariant(true));
    QTest::keyClick(window, Qt::Key_5, Qt::ControlModifier);
    QCOMPARE(root->property("screen").toString(), QString("overview"));
    QMetaObject::invokeMethod(root, "finishSetup");
    QCOMPARE(model->defaults().value("setupFinished"), QJsonValue(true));
    QCOMPARE(root->property("showsSetup"), QVariant(false));
    QCOMPARE(selectedTitles(root), QStringList{"Overview"});
  }

  // The app draws its first frame before it asks the engine for the drives
  // (from the state folder alone, as the app starts): until the answer the
  // overview says nothing of them, neither the first-drive card with its
  // "Add Drive…" nor a drive card, though a backup runs; then the trusted
  // drive's card shows.
  void noDriveClaimBeforeTheDrivesAreKnown() {
    fixture->trustDrive();
    fixture->addFolderSource("Documents", fixture->home + "/Documents");
    StoppedRun run(*fixture);
    QTRY_VERIFY_WITH_TIMEOUT(run.stopped(), 60000);
    AppPlatform platform =
        fixture->platform.make({"halvorn-backup-sim", "--state", fixture->state},
                               fixture->resources, fixture->root.filePath("default-state"));
    open(rootWindow(),
         std::make_unique<BackupModel>(std::move(platform), BackupModel::StartUp::stateOnly));
    QVERIFY(model->isRunning());
    QCOMPARE(root->property("screen").toString(), QString("overview"));
    QVERIFY(visibleText(window->contentItem(), "Destination Drives"));
    for (const char* claim : {"Add Drive", "Add your first destination drive", " · encrypted"})
      QVERIFY2(!visibleText(window->contentItem(), claim), claim);
    model->startWatching();
    QTRY_VERIFY_WITH_TIMEOUT(visibleText(window->contentItem(), " · encrypted"), 20000);
    QVERIFY(!visibleText(window->contentItem(), "Add Drive"));
  }

  // While a backup runs, the spinner steps in the same pass as each refresh,
  // so what the refresh changed and the new step share one frame, and three
  // times between refreshes; then it waits for the next refresh.
  void spinnerStepsWithTheRefresh() {
    fixture->trustDrive();
    fixture->addFolderSource("Documents", fixture->home + "/Documents");
    StoppedRun run(*fixture);
    QTRY_VERIFY_WITH_TIMEOUT(run.stopped(), 60000);
    open(R"(
      import QtQuick
      import QtQuick.Controls.Basic
      import Halvorn.Shell
      ApplicationWindow {
        width: 800; height: 600
        RightNow { objectName: "root"; width: 700 }
      })");
    model->refresh();
    QVERIFY(model->progress());
    QObject* spinner = nullptr;
    QObject* beat = nullptr;
    for (QObject* object : root->findChildren<QObject*>()) {
      if (object->metaObject()->indexOfProperty("steps") >= 0) spinner = object;
      if (object->metaObject()->indexOfProperty("waiting") >= 0) beat = object;
    }
    QVERIFY(spinner && beat);
    for (int refresh = 0; refresh < 2; ++refresh) {
      QTRY_VERIFY(beat->property("waiting").toBool());
      const int step = spinner->property("step").toInt();
      model->refresh();
      QCOMPARE(spinner->property("step").toInt(), (step + 1) % 4);
      QVERIFY(!beat->property("waiting").toBool());
      QTRY_VERIFY(beat->property("waiting").toBool());
      QCOMPARE(spinner->property("step").toInt(), step);
    }
  }
};

QTEST_MAIN(RootViewTest)
#include "root_view_test.moc"
