// The recovery points page loaded from its QML module on the real model and
// the simulated engine: two backups listed newest first, "Browse Latest
// Backup" opening the first folder item, a file restored from the browser
// into a new folder under the chosen place, byte for byte, and a restore onto
// the backup drive refused with nothing written there; and the browser closed
// when the point it belongs to is pruned away.
#include "backup_model.h"
#include "file_picker.h"
#include "model_fixture.h"
#include "points_page.h"
#include "testing/qml_window.h"
#include "testing/quick_items.h"

#include <QDirIterator>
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

void click(QQuickWindow* window, QQuickItem* item) {
  QVERIFY(item);
  QVERIFY(item->isEnabled());
  clickCentre(window, item);
}

// Every path below `folder`, relative to it.
QStringList tree(const QString& folder) {
  QStringList paths;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) paths << QDir(folder).relativeFilePath(it.next());
  paths.sort();
  return paths;
}

QByteArray read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A window of `width` by `height` holding the page "screen".
QByteArray pointsWindow(int width, int height) {
  return QStringLiteral(R"(
      import QtQuick
      import QtQuick.Controls.Basic
      import Halvorn.Screens
      ApplicationWindow {
        width: %1; height: %2
        PointsScreen { objectName: "screen"; anchors.fill: parent }
      })")
      .arg(width)
      .arg(height)
      .toUtf8();
}

// One backup of a Documents folder to the fixture's trusted drive.
void backUpOnce(ModelFixture& f) {
  f.trustDrive();
  f.addFolderSource("Documents", f.home + "/Documents");
  QCOMPARE(f.engine({"run"}), 0);
}

}  // namespace

class PointsScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { FilePicker::inject({}); }

  void browseAndRestoreFromTheLatestBackup() {
    ModelFixture f;
    const QString docs = f.home + "/Documents";
    f.trustDrive();
    f.addFolderSource("Documents", docs);
    ModelFixture::write(docs + "/notes/b.txt", "first");
    QCOMPARE(f.engine({"run"}), 0);
    const QByteArray second("second \x00\xff bytes", 16);
    ModelFixture::write(docs + "/notes/b.txt", second);
    QCOMPARE(f.engine({"run"}), 0);

    const auto model = f.model();
    model->refreshDrives();
    QTRY_VERIFY_WITH_TIMEOUT(model->connectedDrive().has_value(), 20000);
    model->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(model->history().size(), 2, 20000);

    QmlWindow view;
    QVERIFY2(view.open(model.get(), pointsWindow(1040, 900)), qPrintable(view.error()));
    QQuickWindow* window = view.window();
    auto* page = window->findChild<QQuickItem*>("screen")->property("page").value<PointsPage*>();
    QVERIFY(page);

    // Both points, newest (the current one) first.
    QTRY_COMPARE_WITH_TIMEOUT(page->body(), PointsPage::Body::List, 20000);
    QList<PointEntry> rows;
    for (const PointDay& group : page->groups()) rows << group.rows;
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].id, model->history()[0].runID);
    QCOMPARE(rows[1].id, model->history()[1].runID);
    QVERIFY(rows[0].title.endsWith(" \u00B7 Latest"));
    QVERIFY(rows[0].selected);
    QCOMPARE(page->detail().value<PointCard>().pillText, "Latest");

    // The older point's card, then "Browse Latest Backup" back to the newest
    // point with its folder item open.
    page->choose(rows[1].id);
    QCOMPARE(page->detail().value<PointCard>().pillText, "Kept");
    click(window, findVisibleItem(window->contentItem(), "browseLatest"));
    QCOMPARE(page->selected(), rows[0].id);
    QCOMPARE(page->column(), PointsPage::Column::Browser);
    QCOMPARE(page->browser().value<BrowsedFolder>().title, "Documents");

    // Into "notes", then "Restore…" on b.txt.
    QTRY_VERIFY(findVisibleItem(window->contentItem(), "openFolder"));
    click(window, findVisibleItem(window->contentItem(), "openFolder"));
    QVERIFY(page->browser().value<BrowsedFolder>().breadcrumb.endsWith(
        " \u203A Documents \u203A notes"));
    QTRY_VERIFY(findVisibleItem(window->contentItem(), "browseEntry"));
    const auto entryNamed = [](const QString& name) {
      return [name](QQuickItem* item) {
        return item->property("modelData").value<BrowseEntry>().name == name;
      };
    };
    click(window, findVisibleItem(
                      findVisibleItem(window->contentItem(), "browseEntry", entryNamed("b.txt")),
                      "restoreEntry"));
    QCOMPARE(page->restoring().value<RestoreRequest>().title, QString("b.txt"));
    // Checked against the folder item that holds it.
    QCOMPARE(page->restoring().value<RestoreRequest>().item.name, "Documents");

    // The sheet: choose a place, restore, and the copy matches the source.
    const QString out = f.root.filePath("out");
    QVERIFY(QDir().mkpath(out));
    FilePicker::Request asked;
    FilePicker::inject([out, &asked](const FilePicker::Request& request) {
      asked = request;
      return std::optional<QString>(out);
    });
    QTRY_VERIFY(findVisibleItem(window->contentItem(), "choose"));
    click(window, findVisibleItem(window->contentItem(), "choose"));
    QVERIFY(!asked.files);
    QCOMPARE(asked.prompt, QString("Restore Here"));
    QVERIFY(findVisibleItem(window->contentItem(), "target")
                ->property("text")
                .toString()
                .startsWith(out + "/b.txt "));
    click(window, findVisibleItem(window->contentItem(), "restore"));
    QTRY_VERIFY_WITH_TIMEOUT(!model->restoreBusy(), 20000);
    QCOMPARE(model->restoreError(), std::nullopt);
    QVERIFY(model->restoreMessage()->startsWith("Restored and checked 1 file into b.txt "));
    const QStringList restored = tree(out);
    QCOMPARE(restored.size(), 2);  // the new folder and the file in it
    QCOMPARE(QFileInfo(restored[1]).fileName(), QString("b.txt"));
    QCOMPARE(read(out + "/" + restored[1]), second);
    QCOMPARE(findVisibleItem(window->contentItem(), "close")->property("text"), QVariant("Done"));
    QVERIFY(!findVisibleItem(window->contentItem(), "restore"));
    click(window, findVisibleItem(window->contentItem(), "close"));
    QTRY_VERIFY(!page->restoring().isValid());

    // Onto the drive itself: refused in the sheet, nothing written there,
    // and another place may be chosen.
    const QStringList driveBefore = tree(f.drive);
    const QString onDrive = *model->libraries().url(model->libraries().manifest(
        *std::find_if(model->points()->points.begin(), model->points()->points.end(),
                      [](const PointRow& p) { return p.current; }))[0]);
    FilePicker::inject(
        [onDrive](const FilePicker::Request&) { return std::optional<QString>(onDrive); });
    click(window, findVisibleItem(window->contentItem(), "restoreFolder"));
    QTRY_VERIFY(findVisibleItem(window->contentItem(), "choose"));
    click(window, findVisibleItem(window->contentItem(), "choose"));
    click(window, findVisibleItem(window->contentItem(), "restore"));
    QTRY_VERIFY(model->restoreError().has_value());
    QVERIFY(model->restoreError()->startsWith("Choose a folder on this computer."));
    QCOMPARE(tree(f.drive), driveBefore);
    QVERIFY(findVisibleItem(window->contentItem(), "choose")->isEnabled());
    QVERIFY(findVisibleItem(window->contentItem(), "restore")->isEnabled());
  }

  // Names as long as they come (a 59-character source, 85-character file
  // and folder names) at the narrowest the page gets (the minimum window
  // less the sidebar): every button of the point card and the browser stays
  // inside the page, the names elide instead.
  void longNamesKeepTheButtonsInsideThePage() {
    ModelFixture f;
    const QString source =
        QStringLiteral("Documents shared with the Larkspan partnership 2019 to 2026");
    const QString longFile = QStringLiteral(
        "Quarterly statements and signed contracts for the Larkspan partnership 2019-26.pdf");
    const QString longFolder = QStringLiteral(
        "Correspondence with the landlord, the insurance and the tax office about the old flat");
    const QString docs = f.home + "/Shared";
    f.trustDrive();
    f.addFolderSource(source, docs);
    ModelFixture::write(docs + "/" + longFile, "statements");
    ModelFixture::write(docs + "/" + longFolder + "/letter.txt", "letter");
    QCOMPARE(f.engine({"run"}), 0);

    const auto model = f.model();
    model->refreshDrives();
    QTRY_VERIFY_WITH_TIMEOUT(model->connectedDrive().has_value(), 20000);

    QmlWindow view;
    QVERIFY2(view.open(model.get(), pointsWindow(747, 660)), qPrintable(view.error()));
    QQuickWindow* window = view.window();
    auto* page = window->findChild<QQuickItem*>("screen")->property("page").value<PointsPage*>();
    QTRY_COMPARE_WITH_TIMEOUT(page->body(), PointsPage::Body::List, 20000);

    // Each named button, wherever it is, ends inside the page (with room to
    // spare for the card's padding) once the layouts have settled: "" when
    // all do, else the first that does not.
    const auto outside = [&](const QString& name) {
      QList<QQuickItem*> found;
      std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == name && item->isVisible()) found << item;
        for (QQuickItem* child : item->childItems()) walk(child);
      };
      walk(window->contentItem());
      if (found.isEmpty()) return QString("no %1").arg(name);
      for (QQuickItem* item : found) {
        const double right = item->mapToScene(QPointF(item->width(), 0)).x();
        if (right > window->width() - 26) return QString("%1 ends at %2").arg(name).arg(right);
      }
      return QString();
    };
    const auto insideThePage = [&](const QString& name) { QTRY_COMPARE(outside(name), QString()); };
    QTRY_VERIFY(findVisibleItem(window->contentItem(), "restoreItem"));
    insideThePage("restoreItem");
    insideThePage("browseItem");

    page->browse(source);
    QTRY_VERIFY(findVisibleItem(window->contentItem(), "browseEntry"));
    insideThePage("restoreEntry");
    insideThePage("restoreFolder");
    page->open(longFolder);
    QTRY_VERIFY(findVisibleItem(window->contentItem(), "browseEntry"));
    insideThePage("restoreEntry");
    insideThePage("restoreFolder");
  }

  void theBrowserClosesWhenItsPointGoes() {
    // A point browsed, then pruned away: the page falls back to the
    // newest point and shows its card, not the gone point's folder.
    ModelFixture f;
    const QString docs = f.home + "/Documents";
    f.trustDrive();
    f.addFolderSource("Documents", docs);
    for (const char* content : {"one", "two", "three"}) {
      ModelFixture::write(docs + "/b.txt", content);
      QCOMPARE(f.engine({"run"}), 0);
    }
    const auto model = f.model();
    model->refreshDrives();
    QTRY_VERIFY_WITH_TIMEOUT(model->connectedDrive().has_value(), 20000);
    PointsPage page(model.get());
    QTRY_COMPARE_WITH_TIMEOUT(page.body(), PointsPage::Body::List, 20000);
    // The point that the prune removes (the engine's plan decides) is shown
    // and browsed.
    std::optional<QJsonObject> plan;
    model->planPrune(1, [&](const std::optional<QJsonObject>& answer,
                            const std::optional<QString>&) { plan = answer; });
    QTRY_VERIFY_WITH_TIMEOUT(plan.has_value(), 20000);
    QVERIFY(!plan->value("remove").toArray().isEmpty());
    const QString gone = plan->value("remove").toArray()[0].toString();
    page.choose(gone);
    page.browse("Documents");
    QCOMPARE(page.column(), PointsPage::Column::Browser);
    QCOMPARE(page.detail().value<PointCard>().label,
             page.browser().value<BrowsedFolder>().breadcrumb.section(" \u203A ", 0, 0));

    std::optional<QString> pruneFailure = QString("not called");
    model->prune(1, plan->value("token").toString(),
                 [&](const std::optional<QString>& failure, bool) { pruneFailure = failure; });
    QTRY_VERIFY_WITH_TIMEOUT(pruneFailure != "not called", 60000);
    QCOMPARE(pruneFailure, std::nullopt);
    // The model's own refresh after the prune is dropped when a query is
    // still in flight; ask once more after it.
    QTRY_VERIFY_WITH_TIMEOUT(!model->pointsLoading(), 20000);
    model->refreshPoints();
    const auto listed = [&] {
      for (const PointRow& p : model->points()->points)
        if (p.id == gone) return true;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!listed(), 20000);
    QCOMPARE(page.selected(), gone);  // kept until the user chooses again
    QVERIFY(model->points()->points[0].id != gone);
    QCOMPARE(page.column(), PointsPage::Column::Detail);
    QVERIFY(!page.browser().isValid());
  }

  // Two trusted drives connected, each holding points: the page lists the
  // points of the drive it reads and names it; nothing claims the drive has
  // none. Each row tells its time on the clock of the card's label, also in
  // the C locale of a session without a language setting.
  void twoDrivesConnectedListTheNamedDrivesPoints() {
    ModelFixture f;
    const QString docs = f.home + "/Documents";
    f.trustDrive();
    f.addFolderSource("Documents", docs);
    for (const char* content : {"one", "two"}) {
      ModelFixture::write(docs + "/b.txt", content);
      QCOMPARE(f.engine({"run"}), 0);
    }
    f.mount(false, true);
    QCOMPARE(f.engine({"trust", "--uuid", ModelFixture::secondUUID, "--name", "Travel"}), 0);
    QCOMPARE(f.engine({"run"}), 0);
    f.mount(true, true);

    const QLocale before;
    QLocale::setDefault(QLocale::c());
    const auto model = f.model();
    model->refreshDrives();
    QTRY_COMPARE_WITH_TIMEOUT(model->connectedTrustedDrives().size(), 2, 20000);
    PointsPage page(model.get());
    QTRY_VERIFY_WITH_TIMEOUT(!model->pointsLoading(), 20000);
    QCOMPARE(model->pointsError(), std::nullopt);
    QCOMPARE(page.body(), PointsPage::Body::List);
    QCOMPARE(page.subtitle(), QString("2 points on Office \u00B7 nothing is ever overwritten"));
    // The page says what Travel holds, which it does not list, and how to
    // see it; the button names the drive whose latest it opens.
    QTRY_COMPARE_WITH_TIMEOUT(
        page.otherDrives(),
        QString("Travel holds 1 point too, including the newest. To see them here, eject Office."),
        20000);
    QCOMPARE(page.browseLatestTitle(), QString("Browse Latest on Office"));
    const PointDay today = page.groups().first();
    const QString title = today.rows.first().title;
    QVERIFY2(title.endsWith(" \u00B7 Latest"), qPrintable(title));
    const QString label = page.detail().value<PointCard>().label;
    QLocale::setDefault(before);
    const QString clock = title.chopped(QString(" \u00B7 Latest").size());
    QVERIFY2(label.endsWith(", " + clock) || label.endsWith(" at " + clock),
             qPrintable(label + " / " + clock));
  }

  // The shown drive ejected: until the drive list says so, the card does
  // not claim the point's contents are unreadable.
  void anEjectedDrivesPointIsNotCalledUnreadable() {
    ModelFixture f;
    backUpOnce(f);
    const auto model = f.model();
    model->refreshDrives();
    QTRY_VERIFY_WITH_TIMEOUT(model->connectedDrive().has_value(), 20000);
    PointsPage page(model.get());
    QTRY_COMPARE_WITH_TIMEOUT(page.body(), PointsPage::Body::List, 20000);
    QCOMPARE(page.detail().value<PointCard>().emptyText, QString());
    QCOMPARE(page.otherDrives(), QString());
    QCOMPARE(page.browseLatestTitle(), QString("Browse Latest Backup"));

    QVERIFY(QDir().rename(f.drive, f.drive + ".ejected"));
    QVERIFY(model->connectedDrive().has_value());  // the list is not read again yet
    QCOMPARE(page.detail().value<PointCard>().emptyText, QString());
    model->refreshDrives();
    QTRY_COMPARE_WITH_TIMEOUT(page.body(), PointsPage::Body::NoDrive, 20000);
  }

  // A drive whose points cannot be read: the message strip says why, and
  // the page does not say the drive holds none.
  void anUnreadableDriveIsNotCalledEmpty() {
    ModelFixture f;
    backUpOnce(f);
    QDirIterator manifests(f.drive + "/Halvorn Backup/Points", {"manifest.json"}, QDir::Files,
                           QDirIterator::Subdirectories);
    QVERIFY(manifests.hasNext());
    ModelFixture::write(manifests.next(), "{\"version\": 2, \"comp");
    const auto model = f.model();
    model->refreshDrives();
    QTRY_VERIFY_WITH_TIMEOUT(model->connectedDrive().has_value(), 20000);
    PointsPage page(model.get());
    QTRY_VERIFY_WITH_TIMEOUT(!model->pointsLoading() && model->pointsError(), 20000);
    QCOMPARE(page.body(), PointsPage::Body::Empty);
    QCOMPARE(page.emptyText(), QString("The recovery points on Office couldn't be read."));
    QCOMPARE(page.messages().error, QVariant(*model->pointsError()));
  }
};

QTEST_MAIN(PointsScreenTest)
#include "points_screen_test.moc"
