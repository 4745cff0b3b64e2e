// The settings (with retention), sources and drives pages and their sheets, loaded from the QML
// module on the real model and the simulated engine with two drives: the
// switches read and write the user defaults, the drives page's buttons
// follow the trusted drives, a folder source is added through its sheet and
// the last one cannot be turned off, and a second drive is added and a drive
// replaced through the sheet, whose copied library then passes a restore
// test; freeing space removes exactly the points of the plan shown.
#include "backup_model.h"
#include "file_picker.h"
#include "manage_state.h"
#include "manage_values.h"
#include "model_fixture.h"
#include "platform/simulated_volume_monitor.h"
#include "testing/qml_window.h"
#include "testing/quick_items.h"
#include "trusted_drive.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <functional>

Q_IMPORT_QML_PLUGIN(Halvorn_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_KitPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_ScreensPlugin)

namespace {

const QString uuidA = ModelFixture::driveUUID;
const QString uuidB = QStringLiteral("7C2F0B9E-1D3A-4E5B-8F60-A1B2C3D4E5F6");

QJsonObject volume(const QString& uuid, const QString& name, const QString& mount,
                   const QString& device) {
  return {{"uuid", uuid},      {"name", name},      {"mount", mount},  {"device", device},
          {"internal", false}, {"encrypted", true}, {"writable", true}};
}

}  // namespace

class ManageViewTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ModelFixture> f;
  QString driveB;
  std::unique_ptr<BackupModel> model;
  QmlWindow view;
  QQuickWindow* window = nullptr;
  QQuickItem* page = nullptr;

  // Both drives in the volumes file, or only `only`.
  void mount(const QString& only = {}) {
    QJsonArray volumes;
    if (only.isEmpty() || only == uuidA)
      volumes.append(volume(uuidA, "Backup A", f->drive, "disk4s1"));
    if (only.isEmpty() || only == uuidB)
      volumes.append(volume(uuidB, "Backup B", driveB, "disk5s1"));
    ModelFixture::write(f->volumesFile, QJsonDocument(QJsonObject{{"volumes", volumes}}).toJson());
  }

  // The model on the fixture with the volumes file's drives, and a window
  // holding the page `type` with the further `properties`.
  void open(const QByteArray& type, const QByteArray& properties = {}) {
    AppPlatform platform = f->platform.make({"halvorn-backup-sim", "--state", f->state},
                                            f->resources, f->root.filePath("default-state"));
    platform.volumes = std::make_unique<SimulatedVolumeMonitor>(f->volumesFile);
    model = std::make_unique<BackupModel>(std::move(platform));
    show(type, properties);
  }

  // A window holding the page `type` on the model there is, as the section
  // shows it when chosen again.
  void show(const QByteArray& type, const QByteArray& properties = {}) {
    QVERIFY2(view.open(model.get(),
                       "import QtQuick\nimport QtQuick.Controls.Basic\nimport Halvorn.Screens\n"
                       "ApplicationWindow { width: 900; height: 900\n " +
                           type + " { objectName: \"page\"; anchors.fill: parent; " + properties +
                           " } }"),
             qPrintable(view.error()));
    window = view.window();
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    page = window->findChild<QQuickItem*>("page");
    QVERIFY(page);
  }

  QQuickItem* sheet() const { return page->property("sheet").value<QQuickItem*>(); }
  QObject* confirmation() const { return page->property("confirmation").value<QObject*>(); }

  void expectPlainText(const QString& name) { ::expectPlainText(window->contentItem(), name); }

  // Chooses the candidate on `uuid`, names it and presses the primary button.
  void submit(const QString& uuid, const QString& name) {
    QTRY_VERIFY(sheet());
    QQuickItem* s = sheet();
    QVariant drive;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                               for (const DriveRow& row : model->drives())
                                 if (row.uuid == uuid && row.connected && !row.trusted)
                                   drive = QVariant::fromValue(row);
                               return drive.isValid();
                             }()),
                             20000);
    QMetaObject::invokeMethod(s, "choose", Q_ARG(QVariant, drive));
    QCOMPARE(s->property("name").toString(), QString("Backup B"));
    s->setProperty("name", name);
    QTRY_VERIFY(s->property("decided").value<AddDriveSheetView>().canSubmit);
    QMetaObject::invokeMethod(s, "submit");
    QVERIFY(s->property("submitted").toBool());
    QVERIFY(!s->property("decided").value<AddDriveSheetView>().canSubmit);
  }

 private slots:
  void init() {
    f = std::make_unique<ModelFixture>();
    driveB = f->root.filePath("drives/Backup B");
    QDir().mkpath(driveB);
    mount();
  }
  void cleanup() {
    view.close();
    window = nullptr;
    model.reset();
    f.reset();
  }

  void settingsSwitchesReadAndWriteTheDefaults() {
    ModelFixture::write(f->state + "/settings.json", "{}");
    open("SettingsScreen");
    QQuickItem* tab = page->property("tabItem").value<QQuickItem*>();
    QVERIFY(tab);
    const QStringList keys{"automaticBackups", "testAfterBackup", "automaticEject", "remindTest"};
    QList<bool> shown;
    for (const QString& key : keys)
      shown << findItem(tab, "switch:" + key)->property("checked").toBool();
    QCOMPARE(shown, QList<bool>({false, true, false, true}));
#if !defined(__APPLE__)
    // No background helper here: the app opens at login and watches while it
    // runs; the tab says so.
    QTRY_VERIFY(visibleText(page, "watches for your drives while it runs"));
    QVERIFY(!visibleText(page, "background helper"));
#endif

    // A switch shows the stored value once written; the login item is
    // touched only by "automaticBackups", whose note stays empty here.
    QQuickItem* eject = findItem(tab, "switch:automaticEject");
    QMetaObject::invokeMethod(eject, "toggleRequested", Q_ARG(bool, true));
    QCOMPARE(model->defaults().value("automaticEject"), QJsonValue(true));
    QVERIFY(eject->property("checked").toBool());
    QMetaObject::invokeMethod(findItem(tab, "switch:automaticBackups"), "toggleRequested",
                              Q_ARG(bool, true));
    QCOMPARE(model->defaults().value("automaticBackups"), QJsonValue(true));
    QVERIFY(findItem(tab, "switch:automaticBackups")->property("checked").toBool());
    QVERIFY(tab->property("loginNote").isNull() || !tab->property("loginNote").isValid());

    // An unknown tab shows the Automation tab; the Security tab reads the drives.
    page->setProperty("tab", "nothing");
    QVERIFY(findItem(page->property("tabItem").value<QQuickItem*>(), "switch:remindTest"));
    page->setProperty("tab", "security");
    QQuickItem* marker = findItem(page->property("tabItem").value<QQuickItem*>(), "markerRow");
    QVERIFY(marker);
    QVERIFY(marker->property("detail").toString().endsWith("Connect a drive to check it."));
  }

  void addAFolderSourceThroughTheSheet() {
    const QString docs = f->home + "/Documents";
    ModelFixture::write(docs + "/a.txt", "alpha");
    FilePicker::inject([docs](const FilePicker::Request& request) {
      return request.files ? std::nullopt : std::optional<QString>(docs);
    });
    open("SourcesScreen");
    page->setProperty("adding", true);
    QTRY_VERIFY(page->property("sheet").value<QQuickItem*>());
    auto* sheet = page->property("sheet").value<QQuickItem*>();
    QMetaObject::invokeMethod(sheet, "choose");
    FilePicker::inject({});
    QCOMPARE(sheet->property("path").toString(), docs);
    QCOMPARE(sheet->property("name").toString(), QString("Documents"));
    QCOMPARE(findItem(sheet, "path")->property("text").toString(), QString("~/Documents"));
    sheet->setProperty("name", " Papers ");
    QMetaObject::invokeMethod(sheet, "submit");
    QTRY_COMPARE_WITH_TIMEOUT(model->sources().size(), 1, 20000);
    QTRY_VERIFY(!model->sourceBusy());
    QCOMPARE(model->sources()[0].name, QString("Papers"));
    QCOMPARE(model->sourceMessage().value_or(""), QString("Papers was added."));
    QCOMPARE(findItem(sheet, "first")->property("text").toString(), QString("Done"));

    // The only source cannot be turned off: the engine refuses, and the
    // switch shows the list's value again.
    QMetaObject::invokeMethod(findItem(sheet, "first"), "clicked");
    QTRY_VERIFY(!page->property("sheet").value<QQuickItem*>());
    QQuickItem* toggle = nullptr;
    QTRY_VERIFY((toggle = findItem(findItem(page, "source:Papers"), "enabled")));
    QVERIFY(toggle->property("checked").toBool());
    QMetaObject::invokeMethod(toggle, "toggleRequested", Q_ARG(bool, false));
    QTRY_VERIFY_WITH_TIMEOUT(model->sourceError().has_value() && !model->sourceBusy(), 20000);
    QVERIFY(model->sources()[0].enabled);
    QVERIFY(findItem(findItem(page, "source:Papers"), "enabled")->property("checked").toBool());
  }

  // The name is a suggestion that follows the chosen folder until the user
  // types one: a second choice renames it; a typed name stays.
  void aSuggestedNameFollowsTheChoiceUntilOneIsTyped() {
    const QString docs = f->home + "/Documents", inside = f->home + "/Documents/inside",
                  other = f->home + "/Other";
    ModelFixture::write(inside + "/a.txt", "alpha");
    ModelFixture::write(other + "/b.txt", "beta");
    open("SourcesScreen");
    page->setProperty("adding", true);
    QTRY_VERIFY(page->property("sheet").value<QQuickItem*>());
    auto* sheet = page->property("sheet").value<QQuickItem*>();
    const auto choose = [&](const QString& folder) {
      FilePicker::inject(
          [folder](const FilePicker::Request&) { return std::optional<QString>(folder); });
      QMetaObject::invokeMethod(sheet, "choose");
      FilePicker::inject({});
    };
    choose(docs);
    QCOMPARE(sheet->property("name").toString(), QString("Documents"));
    choose(inside);
    QCOMPARE(sheet->property("name").toString(), QString("inside"));
    QMetaObject::invokeMethod(sheet, "submit");
    QTRY_VERIFY_WITH_TIMEOUT(!model->sourceBusy() && model->sources().size() == 1, 20000);
    QCOMPARE(model->sourceMessage().value_or(""), QString("inside was added."));

    // A name typed into the field is the user's: it stays with the next choice.
    QQuickItem* field = findItem(sheet, "name");
    field->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (const char c : QByteArray("Letters")) QTest::keyClick(window, c);
    QCOMPARE(sheet->property("name").toString(), QString("Letters"));
    choose(other);
    QCOMPARE(sheet->property("name").toString(), QString("Letters"));
    QMetaObject::invokeMethod(sheet, "submit");
    QTRY_VERIFY_WITH_TIMEOUT(!model->sourceBusy() && model->sources().size() == 2, 20000);
    QCOMPARE(model->sourceMessage().value_or(""), QString("Letters was added."));
    QCOMPARE(findItem(sheet, "first")->property("text").toString(), QString("Done"));
  }

  // A source named like markup shows its name as written. The add sheet
  // answers Escape (its cancel button) and Return (its default button); the
  // removal's confirmation answers both with "Cancel".
  void namesArePlainAndSheetsAnswerTheKeys() {
    const QString archive = f->home + "/Archive";
    ModelFixture::write(archive + "/a.txt", "alpha");
    QCOMPARE(f->engine({"trust", "--uuid", uuidA, "--name", "Office"}), 0);
    // A source name holds no "/", so its markup has no closing tag.
    QCOMPARE(
        f->engine({"add-source", "--name", "<b>Archive", "--type", "folder", "--path", archive}),
        0);
    open("SourcesScreen");
    QTRY_COMPARE_WITH_TIMEOUT(model->sources().size(), 1, 20000);
    QTRY_VERIFY(findItem(page, "source:<b>Archive"));
    expectPlainText("<b>Archive");

    page->setProperty("adding", true);
    QTRY_VERIFY(sheet());
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!page->property("adding").toBool());

    const QString papers = f->home + "/Papers";
    ModelFixture::write(papers + "/b.txt", "beta");
    page->setProperty("adding", true);
    QTRY_VERIFY(sheet());
    sheet()->setProperty("path", papers);
    sheet()->setProperty("name", "Papers");
    QTRY_VERIFY(findItem(sheet(), "add")->isEnabled());
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(model->sources().size(), 2, 20000);
    QTRY_COMPARE(findItem(sheet(), "first")->property("text").toString(), QString("Done"));
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!page->property("adding").toBool());

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
      for (const SourceRow& row : model->sources())
        if (row.name == "<b>Archive") page->setProperty("removing", QVariant::fromValue(row));
      QTRY_VERIFY(confirmation());
      expectPlainText("Remove <b>Archive?");
      QTest::keyClick(window, key);
      QTRY_VERIFY(!confirmation());
      // "Remove Source" would have started the engine at once.
      QVERIFY(!model->sourceBusy());
    }
    QCOMPARE(model->sources().size(), 2);
  }

  void driveNamesArePlain() {
    QCOMPARE(f->engine({"trust", "--uuid", uuidA, "--name", "<b>Office</b>"}), 0);
    open("DrivesScreen");
    QTRY_COMPARE_WITH_TIMEOUT(model->trustedDrives().size(), 1, 20000);
    expectPlainText("<b>Office</b>");
    page->setProperty("removing", QVariant::fromValue(model->trustedDrives()[0]));
    QTRY_VERIFY(confirmation());
    expectPlainText("Stop trusting <b>Office</b>?");
  }

  // A Git source whose mirror is gone names it in its pill's tooltip (a
  // mirror's name holds no "/", so its markup has no closing tag).
  void tooltipNamesArePlain() {
    const QString code = f->home + "/Code";
    QVERIFY(QDir().mkpath(code + "/<b>Old.git"));
    QCOMPARE(f->engine({"trust", "--uuid", uuidA, "--name", "Office"}), 0);
    QCOMPARE(f->engine({"add-source", "--name", "Code", "--type", "git", "--path", code, "--repos",
                        "<b>Old.git"}),
             0);
    QVERIFY(QDir(code + "/<b>Old.git").removeRecursively());
    open("SourcesScreen");
    QQuickItem* pill = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((pill = visibleText(page, "Needs attention")), 20000);
    QTest::mouseMove(window,
                     pill->mapToScene(QPointF(pill->width() / 2, pill->height() / 2)).toPoint());
    QTRY_VERIFY(visibleText(window->contentItem(), "missing <b>Old.git"));
    expectPlainText("missing <b>Old.git");
  }

  void freeUpSpaceRemovesExactlyThePlan() {
    const QString docs = f->home + "/Documents";
    ModelFixture::write(docs + "/a.txt", "v0");
    QCOMPARE(f->engine({"trust", "--uuid", uuidA, "--name", "Office"}), 0);
    QCOMPARE(f->engine({"add-source", "--name", "Documents", "--type", "folder", "--path", docs}),
             0);
    for (int i = 0; i < 5; ++i) {
      ModelFixture::write(docs + "/a.txt", QByteArray("version ") + QByteArray::number(i));
      QCOMPARE(f->engine({"run"}), 0);
    }
    mount(uuidA);
    open("SettingsScreen");
    page->setProperty("tab", "retention");
    QQuickItem* tab = page->property("tabItem").value<QQuickItem*>();
    // The card asked before the drive list arrived; the points page or a
    // prune would ask again, here the test does.
    QTRY_VERIFY_WITH_TIMEOUT(model->connectedDrive().has_value(), 20000);
    model->refreshPoints();
    QTRY_VERIFY2_WITH_TIMEOUT(
        model->points() && model->points()->points.size() == 5,
        qPrintable(QString("%1 points; %2")
                       .arg(model->points() ? model->points()->points.size() : -1)
                       .arg(model->pointsError().value_or(""))),
        30000);
    QTRY_VERIFY(findItem(tab, "freeUp")->isEnabled());
    QStringList before;
    for (const PointRow& p : model->points()->points) before << p.id;

    tab->setProperty("pruning", true);
    QTRY_VERIFY(tab->property("sheet").value<QQuickItem*>());
    auto* sheet = tab->property("sheet").value<QQuickItem*>();
    QCOMPARE(sheet->property("keep").toInt(), 4);
    sheet->setProperty("keep", 2);
    QMetaObject::invokeMethod(sheet, "requestPlan");
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->property("working").toBool(), 30000);
    const QVariantMap plan = sheet->property("plan").toMap();
    const QStringList removed = plan["remove"].toStringList();
    QVERIFY2(!removed.isEmpty(), qPrintable(sheet->property("error").toString()));
    QCOMPARE(findItem(sheet, "action")->property("text").toString(),
             QString("Remove %1 Point%2…").arg(removed.size()).arg(removed.size() == 1 ? "" : "s"));

    // The confirmation takes no place in the sheet, and Return only cancels it.
    const qreal height = sheet->height();
    sheet->setProperty("confirming", true);
    QTRY_VERIFY(sheet->property("confirmation").value<QObject*>());
    QCOMPARE(sheet->height(), height);
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY(!sheet->property("confirmation").value<QObject*>());
    QCOMPARE(model->points()->points.size(), before.size());
    sheet->setProperty("confirming", true);
    QTRY_VERIFY(sheet->property("confirmation").value<QObject*>());
    QMetaObject::invokeMethod(sheet->property("confirmation").value<QObject*>(), "confirmed");
    QTRY_VERIFY_WITH_TIMEOUT(sheet->property("done").toBool(), 30000);
    QStringList expected = before;
    for (const QString& id : removed) expected.removeAll(id);
    QTRY_VERIFY_WITH_TIMEOUT(model->points() && model->points()->points.size() == expected.size(),
                             30000);
    QStringList after;
    for (const PointRow& p : model->points()->points) after << p.id;
    QCOMPARE(after, expected);
  }

  // The retention tab follows the drive while it is shown: unplugged, its
  // space is no longer shown; plugged back, it is read again and "Free Up
  // Space…" comes back, without leaving the tab.
  void theRetentionTabFollowsTheDrive() {
    const QString docs = f->home + "/Documents";
    ModelFixture::write(docs + "/a.txt", "v0");
    QCOMPARE(f->engine({"trust", "--uuid", uuidA, "--name", "Office"}), 0);
    QCOMPARE(f->engine({"add-source", "--name", "Documents", "--type", "folder", "--path", docs}),
             0);
    QCOMPARE(f->engine({"run"}), 0);
    mount(uuidA);
    open("SettingsScreen");
    page->setProperty("tab", "retention");
    QQuickItem* tab = page->property("tabItem").value<QQuickItem*>();
    const auto card = [&] { return tab->property("card").value<SpaceCardView>(); };
    QTRY_COMPARE_WITH_TIMEOUT(card().header, QString("Space on Office"), 30000);
    QTRY_VERIFY(findItem(tab, "freeUp")->isEnabled());

    mount(uuidB);  // Office unplugged
    QTRY_VERIFY_WITH_TIMEOUT(!model->connectedDrive(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(
        card().placeholder,
        QVariant("Connect a destination drive to see how much space your backups use."), 20000);
    QVERIFY(!findItem(tab, "freeUp")->isEnabled());

    mount(uuidA);  // plugged back
    QTRY_COMPARE_WITH_TIMEOUT(card().header, QString("Space on Office"), 30000);
    QVERIFY(!card().placeholder.isValid());
    QTRY_VERIFY_WITH_TIMEOUT(findItem(tab, "freeUp")->isEnabled(), 20000);
  }

  // The sources page follows a source whose folder goes away while it is
  // shown: the engine's "not found" shows without leaving the page. Before
  // the list is read, no count claims there are none.
  void theSourcesPageFollowsASourceFolder() {
    const QString docs = f->home + "/Documents";
    ModelFixture::write(docs + "/a.txt", "alpha");
    QCOMPARE(f->engine({"add-source", "--name", "Documents", "--type", "folder", "--path", docs}),
             0);
    open("SourcesScreen");
    const ManageState state(model.get());
    QCOMPARE(state.sourcesSubtitle(), QString("What gets backed up"));
    QTRY_COMPARE_WITH_TIMEOUT(state.sourcesSubtitle(), QString("1 source · what gets backed up"),
                              20000);
    QTRY_VERIFY(findItem(page, "source:Documents"));
    QCOMPARE(model->sources()[0].problems, QStringList());

    QVERIFY(QDir(f->home).rename("Documents", "Documents renamed"));
    // The model's clock moves on; the page notices the folder has gone.
    QTRY_VERIFY_WITH_TIMEOUT((f->tick(*model, 1), !model->sources()[0].problems.isEmpty()), 20000);
  }

  void addThenReplaceThroughTheSheet() {
    const QString docs = f->home + "/Documents";
    ModelFixture::write(docs + "/a.txt", "alpha");
    ModelFixture::write(docs + "/sub/b.txt", "beta");
    QCOMPARE(f->engine({"trust", "--uuid", uuidA, "--name", "Office", "--role", "primary"}), 0);
    QCOMPARE(f->engine({"add-source", "--name", "Documents", "--type", "folder", "--path", docs}),
             0);
    QCOMPARE(f->engine({"run"}), 0);
    open("DrivesScreen");
    QTRY_COMPARE_WITH_TIMEOUT(model->trustedDrives().size(), 1, 20000);
    QVERIFY(!page->property("buttons").value<DriveButtonStates>().stopTrusting);

    // Replace Office by drive B: its library is copied and checked first,
    // and B takes Office's role.
    page->setProperty("replacing", QVariant::fromValue(model->trustedDrives()[0]));
    submit(uuidB, "  Travel\t");
    QTRY_VERIFY_WITH_TIMEOUT(!model->driveBusy() && model->trustedDrives().size() == 2, 60000);
    QVERIFY2(model->driveMessage().value_or("").startsWith("Copied and checked "),
             qPrintable(model->driveError().value_or("no message")));
    QVERIFY(model->driveMessage()->endsWith(
        " files. Travel is now a trusted drive. Eject one drive before backing up."));
    QCOMPARE(model->trustedDrives()[1].name, QString("Travel"));
    QCOMPARE(model->trustedDrives()[1].role, QString("primary"));
    QTRY_VERIFY(page->property("buttons").value<DriveButtonStates>().stopTrusting);

    // Closing the sheet resets what presented it.
    QMetaObject::invokeMethod(findItem(sheet(), "close"), "clicked");
    QTRY_VERIFY(!sheet());
    QVERIFY(!page->property("replacing").isValid() || page->property("replacing").isNull());

    // The copy on B alone passes a restore test.
    mount(uuidB);
    QCOMPARE(f->engine({"audit"}), 0);
  }

  // A second drive trusted without a copy, then what the page says of it.
  void addingSkipsTheCopyWhenAskedTo() {
    QCOMPARE(f->engine({"trust", "--uuid", uuidA, "--name", "Office"}), 0);
    open("DrivesScreen");
    QTRY_COMPARE_WITH_TIMEOUT(model->trustedDrives().size(), 1, 20000);
    page->setProperty("adding", true);
    submit(uuidB, "Travel");
    QTRY_VERIFY_WITH_TIMEOUT(!model->driveBusy() && model->trustedDrives().size() == 2, 60000);
    QCOMPARE(model->driveMessage().value_or(""), QString("Travel is now a trusted drive."));
    QCOMPARE(model->trustedDrives()[1].role, QString("secondary"));

    // Stop trusting asks first; cancelling removes nothing.
    page->setProperty("removing", QVariant::fromValue(model->trustedDrives()[1]));
    QTRY_VERIFY(page->property("confirmation").value<QObject*>());
    auto* dialog = page->property("confirmation").value<QObject*>();
    QCOMPARE(dialog->property("title").toString(), QString("Stop trusting Travel?"));
    QMetaObject::invokeMethod(dialog, "finished");
    QTRY_VERIFY(!page->property("confirmation").value<QObject*>());
    QCOMPARE(model->trustedDrives().size(), 2);

    // "Travel is now a trusted drive." tells of a moment: the page shown
    // again no longer says it, nor does it once the page acts (an ejection
    // from a card), whose outcome names the drive ejected, the second of two.
    QMetaObject::invokeMethod(findItem(sheet(), "close"), "clicked");
    QTRY_VERIFY(!sheet());
    QTRY_VERIFY(visibleText(page, "Travel is now a trusted drive."));
    show("DrivesScreen");
    QVERIFY(!visibleText(page, "Travel is now a trusted drive."));
    QVERIFY(!model->driveMessage());

    model->setRole(model->trustedDrives()[0], "secondary");
    QTRY_VERIFY_WITH_TIMEOUT(visibleText(page, "Office is now secondary."), 20000);
    QQuickItem* eject = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (eject = findVisibleItem(
             page, "eject",
             [](QQuickItem* button) {
               for (QQuickItem* up = button; up; up = up->parentItem())
                 if (up->property("drive").isValid())
                   return up->property("drive").value<TrustedDrive>().row.name == "Travel" &&
                          button->isEnabled();
               return false;
             })),
        20000);
    clickCentre(window, eject);
    QVERIFY(!visibleText(page, "Office is now secondary."));
    QTRY_VERIFY_WITH_TIMEOUT(visibleText(page, "Travel ejected. Safe to unplug."), 20000);
    QVERIFY(QFileInfo::exists(f->drive));
  }
};

QTEST_MAIN(ManageViewTest)
#include "manage_view_test.moc"
