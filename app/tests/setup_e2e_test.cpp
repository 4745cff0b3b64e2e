// A first start end to end: on a fresh state folder the real main window
// opens on the setup assistant, and a new user clicks through it on the real
// model and halvorn-engine-sim: Get Started, the simulated drive chosen and
// trusted with Return, a folder added through the add-source sheet, Back Up
// Now. The backup completes, the overview shows safe, and "settings.json"
// holds the trusted drive with its trust marker and the source.
#include "app_scene.h"
#include "backup_model.h"
#include "file_picker.h"
#include "model_fixture.h"
#include "shell_state.h"
#include "testing/quick_items.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Halvorn_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_KitPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_ScreensPlugin)

namespace {

QJsonObject readJson(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                        : QJsonObject();
}

}  // namespace

class SetupE2ETest : public QObject {
  Q_OBJECT

  QQuickWindow* window = nullptr;

  // Clicks the visible item `objectName` once it is there and enabled.
  void click(const QString& objectName) {
    QQuickItem* item = nullptr;
    QTRY_VERIFY2_WITH_TIMEOUT(
        (item = findVisibleItem(window->contentItem(), objectName)) && item->isEnabled(),
        qPrintable(objectName), 30000);
    // Let the page lay itself out around the new item first, then take it afresh.
    QVERIFY(QQuickTest::qWaitForPolish(window));
    item = findVisibleItem(window->contentItem(), objectName);
    QVERIFY2(item, qPrintable(objectName));
    clickCentre(window, item);
  }

 private slots:
  void aNewUserWalksThroughTheAssistant() {
    ModelFixture fixture;
    const QString docs = fixture.root.filePath("home/Documents");
    ModelFixture::write(docs + "/letter.txt", "Dear drive, keep this.");
    ModelFixture::write(docs + "/notes/plan.txt", "step one");
    FilePicker::inject([docs](const FilePicker::Request& request) {
      return request.files ? std::nullopt : std::optional<QString>(docs);
    });

    auto model = fixture.model();
    QVERIFY(model->startedEmpty());
    AppScene scene(model.get(), false);
    window = scene.window();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QQuickItem* root = findVisibleItem(window->contentItem(), "rootView");
    QVERIFY(root);
    QCOMPARE(root->property("showsSetup"), QVariant(true));
    QQuickItem* setup = findVisibleItem(window->contentItem(), "setupView");
    QVERIFY(setup);
    // Shown once: "automaticEject" is stored on appear.
    QCOMPARE(model->defaults().value("automaticEject"), QJsonValue(true));

    click("footer:Get Started");
    QCOMPARE(setup->property("step").toInt(), 1);

    // The simulated drive is the one candidate; choosing it names it after
    // its volume, and Return presses "Trust This Drive".
    click("candidate:" + ModelFixture::driveUUID);
    QCOMPARE(setup->property("name").toString(), QString("Backup A"));
    QTRY_VERIFY(findVisibleItem(window->contentItem(), "footer:Trust This Drive")->isEnabled());
    QTest::keyClick(window, Qt::Key_Return);
    QVERIFY(setup->property("submitted").toBool());
    // The trust moves the assistant on by itself.
    QTRY_COMPARE_WITH_TIMEOUT(setup->property("step").toInt(), 2, 30000);
    QCOMPARE(model->driveMessage(), std::optional<QString>("Backup A is now a trusted drive."));

    // A folder through the sheet: chosen, named after itself, added, done.
    click("kind:folder");
    QQuickItem* sheet = nullptr;
    QTRY_VERIFY((sheet = setup->property("sheet").value<QQuickItem*>()));
    QCOMPARE(sheet->property("type").toString(), QString("folder"));
    QMetaObject::invokeMethod(sheet, "choose");
    QCOMPARE(sheet->property("name").toString(), QString("Documents"));
    click("add");
    QTRY_COMPARE_WITH_TIMEOUT(model->sources().size(), 1, 30000);
    QTRY_COMPARE(findVisibleItem(window->contentItem(), "first")->property("text").toString(),
                 QString("Done"));
    click("first");
    QTRY_VERIFY(!setup->property("sheet").value<QQuickItem*>());
    QVERIFY(findVisibleItem(window->contentItem(), "source:Documents"));

    click("footer:Continue");
    QCOMPARE(setup->property("step").toInt(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(model->connectedDrive().has_value(), 30000);
    click("footer:Back Up Now");

    // The overview, and the backup through to safe.
    QCOMPARE(root->property("showsSetup"), QVariant(false));
    QCOMPARE(model->defaults().value("setupFinished"), QJsonValue(true));
    auto* state = qmlEngine(window)->singletonInstance<ShellState*>(
        qmlTypeId("Halvorn.Shell", 1, 0, "ShellState"));
    QVERIFY(state);
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                               model->refresh();
                               return state->overview().kind == OverviewState::Kind::safe;
                             }()),
                             120000);
    QVERIFY(model->lastBackupRun().has_value());

    const QJsonObject settings = readJson(fixture.state + "/settings.json");
    const QJsonArray drives = settings["drives"].toArray();
    QCOMPARE(drives.size(), 1);
    const QJsonObject drive = drives[0].toObject();
    QCOMPARE(drive["uuid"].toString().toUpper(), ModelFixture::driveUUID.toUpper());
    QCOMPARE(drive["name"].toString(), QString("Backup A"));
    QCOMPARE(drive["role"].toString(), QString("primary"));
    QCOMPARE(drive["markerSHA256"].toString().size(), 64);
    const QJsonArray sources = settings["sources"].toArray();
    QCOMPARE(sources.size(), 1);
    QCOMPARE(sources[0].toObject()["name"].toString(), QString("Documents"));
    QCOMPARE(sources[0].toObject()["path"].toString(), docs);
    FilePicker::inject({});
    window = nullptr;
  }
};

QTEST_MAIN(SetupE2ETest)
#include "setup_e2e_test.moc"
