// The setup assistant loaded from the QML module on the real model and the
// simulated engine, with one usable drive and one that is not encrypted:
// what it stores and asks for on appear, Git without the developer tools,
// choosing and naming a candidate, the trust error shown only after a
// press, the Ready page for any later step, and the source list's
// "Remove" buttons.
#include "backup_model.h"
#include "model_fixture.h"
#include "platform/platform_words.h"
#include "platform/simulated_volume_monitor.h"
#include "setup_rules.h"
#include "testing/qml_window.h"
#include "testing/quick_items.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Halvorn_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_KitPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_ScreensPlugin)

namespace {

const QString usable = ModelFixture::driveUUID;
const QString plain = QStringLiteral("7C2F0B9E-1D3A-4E5B-8F60-A1B2C3D4E5F6");

QStringList visibleTexts(QQuickItem* root) {
  QStringList texts;
  for (QQuickItem* item : root->childItems()) {
    if (!item->isVisible()) continue;
    if (item->inherits("QQuickText")) texts << item->property("text").toString();
    texts << visibleTexts(item);
  }
  return texts;
}

}  // namespace

class SetupViewTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ModelFixture> f;
  std::unique_ptr<BackupModel> model;
  QmlWindow qml;
  QQuickWindow* window = nullptr;
  QQuickItem* view = nullptr;

  // Both drives in the volumes file: "Backup A" usable, "Plain" not encrypted.
  void mountBoth() {
    const QString second = f->root.filePath("drives/Plain");
    QDir().mkpath(second);
    const QJsonArray volumes{QJsonObject{{"uuid", usable},
                                         {"name", "Backup A"},
                                         {"mount", f->drive},
                                         {"device", "disk4s1"},
                                         {"internal", false},
                                         {"encrypted", true},
                                         {"writable", true}},
                             QJsonObject{{"uuid", plain},
                                         {"name", "Plain"},
                                         {"mount", second},
                                         {"device", "disk5s1"},
                                         {"internal", false},
                                         {"encrypted", false},
                                         {"writable", true}}};
    ModelFixture::write(f->volumesFile, QJsonDocument(QJsonObject{{"volumes", volumes}}).toJson());
  }

  // The model on the fixture and a window holding the assistant at `step`.
  void open(int step = 0) {
    AppPlatform platform = f->platform.make({"halvorn-backup-sim", "--state", f->state},
                                            f->resources, f->root.filePath("default-state"));
    platform.volumes = std::make_unique<SimulatedVolumeMonitor>(f->volumesFile);
    model = std::make_unique<BackupModel>(std::move(platform));
    QVERIFY2(
        qml.open(model.get(),
                 "import QtQuick\nimport QtQuick.Controls.Basic\nimport Halvorn.Screens\n"
                 "ApplicationWindow { id: w; width: 1040; height: 900\n property int finished: 0\n"
                 " SetupView { anchors.fill: parent; step: " +
                     QByteArray::number(step) + "; onFinish: w.finished += 1 } }"),
        qPrintable(qml.error()));
    window = qml.window();
    view = window->findChild<QQuickItem*>("setupView");
    QVERIFY(view);
  }

  QQuickItem* button(const QString& text) { return findVisibleItem(view, "footer:" + text); }

  // The model's row of the drive `uuid`, once the engine has listed it.
  QVariant drive(const QString& uuid) {
    QVariant found;
    (void)QTest::qWaitFor(
        [&] {
          for (const DriveRow& row : model->drives())
            if (row.uuid.compare(uuid, Qt::CaseInsensitive) == 0) found = QVariant::fromValue(row);
          return found.isValid();
        },
        20000);
    return found;
  }

 private slots:
  void init() { f = std::make_unique<ModelFixture>(); }
  void cleanup() {
    qml.close();
    window = nullptr;
    model.reset();
    f.reset();
  }

  void appearStoresEjectAndProbesGit() {
    // Absent: stored true. Without the developer tools the Git card is off.
    f->platform.developerTools->present = false;
    open(2);
    QCOMPARE(model->defaults().value("automaticEject"), QJsonValue(true));
    QCOMPARE(view->property("gitAvailable"), QVariant(false));
    QQuickItem* git = findVisibleItem(view, "kind:git");
    QVERIFY(!git->isEnabled());
    QCOMPARE(git->opacity(), 0.6);
    QCOMPARE(
        git->property("subtitle").toString(),
        "A folder of mirrored repositories. " + QString::fromUtf8(PlatformWords::host.needsGit));
    QVERIFY(findVisibleItem(view, "kind:folder")->isEnabled());
    cleanup();

    // A stored false stays false; the tools present make Git available.
    init();
    f->platform.defaults->setValue("automaticEject", false);
    open(2);
    QCOMPARE(model->defaults().value("automaticEject"), QJsonValue(false));
    QCOMPARE(view->property("gitAvailable"), QVariant(true));
    QVERIFY(findVisibleItem(view, "kind:git")->isEnabled());
  }

  void choosingAndTrusting() {
    mountBoth();
    open(1);
    const QVariant a = drive(usable);
    const QVariant b = drive(plain);
    QVERIFY(a.isValid() && b.isValid());
    QVERIFY(!b.value<DriveRow>().eligible);
    QVERIFY(!button("Trust This Drive")->isEnabled());

    // The unusable drive cannot be chosen; the usable one names itself.
    QMetaObject::invokeMethod(view, "choose", Q_ARG(QVariant, b));
    QCOMPARE(view->property("selected"), QVariant());
    QVERIFY(!findVisibleItem(view, "candidate:" + plain)->isEnabled());
    QVERIFY(visibleTexts(view).contains("Can't be used"));
    QMetaObject::invokeMethod(view, "choose", Q_ARG(QVariant, a));
    QCOMPARE(view->property("name").toString(), QString("Backup A"));
    QVERIFY(findVisibleItem(view, "name"));

    // A name of only spaces keeps the button off; a typed name stays on
    // choosing again.
    view->setProperty("name", " \t ");
    QVERIFY(!button("Trust This Drive")->isEnabled());
    view->setProperty("name", "  Office ");
    QVERIFY(button("Trust This Drive")->isEnabled());
    QMetaObject::invokeMethod(view, "choose", Q_ARG(QVariant, a));
    QCOMPARE(view->property("name").toString(), QString("  Office "));

    // An error left in the model shows only after the first press.
    model->setDriveError(QString("An older failure."));
    QVERIFY(!visibleTexts(view).contains("An older failure."));
    // Return in the name field presses the default button.
    findVisibleItem(view, "name")->forceActiveFocus();
    QVERIFY(findVisibleItem(view, "name")->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Return);
    QVERIFY(view->property("submitted").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(view->property("step").toInt(), 2, 30000);
    QCOMPARE(model->trustedDrives().front().name, QString("Office"));

    // Back: the trusted drive's card with the success text, and Continue.
    QMetaObject::invokeMethod(view, "perform", Q_ARG(QVariant, int(SetupRules::Action::Back)));
    QCOMPARE(view->property("step").toInt(), 1);
    const QStringList texts = visibleTexts(view);
    QVERIFY(texts.contains("Office is now a trusted drive."));
    QVERIFY(texts.contains("Trusted"));
    QVERIFY(!texts.contains("No external drive is connected yet."));
    QVERIFY(button("Continue")->isEnabled());
  }

  void readyForAnyLaterStep() {
    open(7);
    QVERIFY(visibleTexts(view).contains("You're set up"));
    QVERIFY(visibleTexts(view).contains(
        "Connect and unlock your drive to back up now, or back up later from the Overview."));
    QVERIFY(!button("Back Up Now")->isEnabled());
    QVERIFY(button("Back Up Later")->isEnabled());
    QMetaObject::invokeMethod(view, "perform", Q_ARG(QVariant, int(SetupRules::Action::Finish)));
    QCOMPARE(window->property("finished").toInt(), 1);
    QMetaObject::invokeMethod(view, "perform", Q_ARG(QVariant, int(SetupRules::Action::Back)));
    QCOMPARE(view->property("step").toInt(), 2);
  }

  void removeShowsOnlyWithTwoSources() {
    f->trustDrive();
    f->addFolderSource("Documents", f->root.filePath("home/Documents"));
    f->addFolderSource("Photos", f->root.filePath("home/Photos"));
    open(2);
    QTRY_COMPARE_WITH_TIMEOUT(model->sources().size(), 2, 20000);
    QTRY_VERIFY(findVisibleItem(view, "source:Photos"));
    const auto removeButtons = [&] {
      int n = 0;
      for (const char* name : {"Documents", "Photos"})
        if (QQuickItem* row = findVisibleItem(view, QStringLiteral("source:") + name))
          n += findVisibleItem(row, "remove") ? 1 : 0;
      return n;
    };
    QCOMPARE(removeButtons(), 2);
    QVERIFY(button("Continue")->isEnabled());
    QMetaObject::invokeMethod(findVisibleItem(findVisibleItem(view, "source:Photos"), "remove"),
                              "clicked");
    QTRY_COMPARE_WITH_TIMEOUT(model->sources().size(), 1, 20000);
    QTRY_COMPARE(removeButtons(), 0);
    QVERIFY(findVisibleItem(view, "source:Documents"));
  }
};

QTEST_MAIN(SetupViewTest)
#include "setup_view_test.moc"
