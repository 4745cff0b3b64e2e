// Damage in the backups as the window tells of it, on the real model and the
// simulated engine: a restore test of a point with a changed and a missing
// file says it found a problem, with the engine's detail; the point's mark is
// its newest test's outcome; the backups are not called safe until a new
// point is published. A copy of the current point that the app restored and
// that did not match keeps them from being called safe until a restore test
// passes, while one of an older point does not. Activity lists a run's final
// step once, and a restore's outcome leaves the recovery points page with its
// sheet, with the page, and after a run.
#include "backup_model.h"
#include "model_fixture.h"
#include "points_page.h"
#include "points_values.h"
#include "shell_state.h"

#include <QtTest>
#include <memory>

namespace {

// A drive with one backup of a Documents folder of two files. The drive is
// a tmpfs of its own, nearly empty, so that the engine warns of no lack of
// space whatever the host's disk holds. `ready` once it is made; else the
// test has failed or been skipped, and returns.
struct BackedUp {
  ModelFixture f;
  QString docs = f.home + "/Documents";
  bool ready = false;

  BackedUp() {
    if (!f.driveOnItsOwnDisk()) return;
    ModelFixture::write(docs + "/sub/b.txt", "beta");
    f.trustDrive();
    f.addFolderSource("Documents", docs);  // with a.txt
    f.platform.defaults->setValue("testAfterBackup", false);
    QCOMPARE(f.engine({"run"}), 0);
    ready = !QTest::currentTestFailed();
  }

  QJsonObject current() const {
    QFile file(f.drive + "/Halvorn Backup/CURRENT.json");
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
  }
  // The current point's copy of Documents on the drive, and its record.
  QString item() const {
    return f.drive + "/Halvorn Backup/" +
           current()["components"].toObject()["Documents"].toObject()["path"].toString();
  }
  ManifestItem docsItem() const { return ManifestItem::items(current()).value(0); }

  // The model, once it knows the drive and its points.
  std::unique_ptr<BackupModel> model() {
    auto made = f.model();
    if (!QTest::qWaitFor([&] { return made->connectedDrive().has_value(); }, 60000)) return nullptr;
    made->refreshPoints();
    if (!QTest::qWaitFor([&] { return made->points() && !made->pointsLoading(); }, 60000))
      return nullptr;
    return made;
  }

  // Starts `action` through the model and waits until it and what it
  // started have ended.
  static void runToItsEnd(BackupModel& model, const QString& action) {
    startRun(model, action);
    QTRY_VERIFY_WITH_TIMEOUT(model.engineInFlight() == 0 && !model.isRunning(), 120000);
  }
  static void restore(BackupModel& model, const QString& source, const QString& into,
                      const ManifestItem& item) {
    model.restore(source, into, item, false);
    QTRY_VERIFY_WITH_TIMEOUT(!model.restoreBusy(), 60000);
  }
};

// The shown point's card line and its row's summary on the page.
QString cardLine(const PointsPage& page) {
  return page.detail().value<PointCard>().line;
}
QString rowSummary(const PointsPage& page) {
  for (const PointDay& day : page.groups())
    for (const PointEntry& row : day.rows)
      if (row.selected) return row.summary;
  return {};
}

}  // namespace

class DamageShownTest : public QObject {
  Q_OBJECT

 private slots:
  void aRestoreTestThatFoundDamageSaysSo() {
    BackedUp b;
    if (!b.ready) return;
    QCOMPARE(b.f.engine({"audit"}), 0);  // an earlier test of the point passed
    const auto model = b.model();
    QVERIFY(model);
    ShellState state(model.get());
    PointsPage page(model.get());
    QCOMPARE(state.overview().title, "Your backups are safe");
    QVERIFY2(rowSummary(page).endsWith("tested \u2713"), qPrintable(rowSummary(page)));

    // One file changed and one gone in the point on the drive.
    ModelFixture::write(b.item() + "/a.txt", "alphx");
    QVERIFY(QFile::remove(b.item() + "/sub/b.txt"));
    BackedUp::runToItsEnd(*model, "audit");
    QVERIFY(model->run()->status == "failed" || model->run()->status == "partial");
    const QString detail = model->run()->detail;
    QVERIFY2(detail.startsWith("Documents backup verification failed"), qPrintable(detail));
    // The engine names the first entry that differs.
    QVERIFY2(detail.contains("a.txt") || detail.contains("sub/b.txt"), qPrintable(detail));
    QCOMPARE(state.overview().title, "The last restore test found a problem");
    QCOMPARE(state.overview().detail, detail);
    QCOMPARE(int(state.overview().kind), int(OverviewState::Kind::problem));
    // The newest test of the point failed; the earlier pass no longer counts.
    QTRY_VERIFY_WITH_TIMEOUT(cardLine(page).endsWith("restore test failed"), 20000);
    QVERIFY2(rowSummary(page).endsWith("test failed"), qPrintable(rowSummary(page)));
    // Activity lists the final step once, though the engine logs it twice.
    int finalSteps = 0;
    for (const ActivityLine& line : state.activityRows())
      finalSteps += line.stage == model->run()->stage;
    QCOMPARE(finalSteps, 1);

    // A new point is published: the backups are safe again and the new
    // point has no test yet.
    ModelFixture::write(b.docs + "/c.txt", "gamma");
    BackedUp::runToItsEnd(*model, "run");
    QCOMPARE(model->run()->status, "completed");
    QCOMPARE(state.overview().title, "Your backups are safe");
    QTRY_VERIFY_WITH_TIMEOUT(cardLine(page).endsWith("not tested yet"), 20000);
  }

  void aRestoredCopyThatDidNotMatchIsNoSafeBackup() {
    BackedUp b;
    if (!b.ready) return;
    const QString older = b.item();
    const ManifestItem olderItem = b.docsItem();
    ModelFixture::write(b.docs + "/c.txt", "gamma");
    QCOMPARE(b.f.engine({"run"}), 0);  // a second point with its own copy
    QCOMPARE(b.f.engine({"audit"}), 0);
    QVERIFY(b.item() != older);
    const auto model = b.model();
    QVERIFY(model);
    ShellState state(model.get());
    PointsPage page(model.get());
    QCOMPARE(state.overview().title, "Your backups are safe");
    QVERIFY2(cardLine(page).endsWith("restore test passed"), qPrintable(cardLine(page)));

    // A damaged copy in the older point: its restore fails, the current
    // point is as safe as before.
    ModelFixture::write(older + "/sub/b.txt", "bent");
    BackedUp::restore(*model, older, b.f.root.filePath("out/Older"), olderItem);
    QVERIFY(model->restoreError());
    QCOMPARE(state.overview().title, "Your backups are safe");

    // One file of the current point, restored alone, does not match: the
    // text names it, and the backups are not called safe.
    const QString damaged = b.item() + "/sub/b.txt";
    ModelFixture::write(damaged, "bent");
    BackedUp::restore(*model, damaged, b.f.root.filePath("out/One"), b.docsItem());
    QCOMPARE(model->restoreError(),
             "The restored copy of b.txt didn't match the backup. The copy was kept in One for you "
             "to look at; "
             "nothing was deleted.");
    QCOMPARE(state.overview().title, "A restored copy didn't match the backup");
    QCOMPARE(state.overview().detail,
             "sub/b.txt in Documents didn't match the latest recovery point.");
    // The point it came from is no longer marked tested.
    QVERIFY2(cardLine(page).endsWith("a restored copy didn't match"), qPrintable(cardLine(page)));
    QVERIFY2(rowSummary(page).endsWith("copy didn't match"), qPrintable(rowSummary(page)));
    // The whole folder, with a second problem: the first is named and the
    // rest counted.
    QVERIFY(QFile::remove(b.item() + "/c.txt"));
    BackedUp::restore(*model, b.item(), b.f.root.filePath("out/All"), b.docsItem());
    QCOMPARE(model->restoreError(),
             "A file of the backup is missing on the drive (c.txt). There is 1 more problem. The "
             "copy was kept in "
             "All for you to look at; nothing was deleted.");
    QCOMPARE(state.overview().detail,
             "c.txt in Documents and 1 more didn't match the latest recovery point.");

    // Mended on the drive, a restore test passes: safe again.
    ModelFixture::write(damaged, "beta");
    ModelFixture::write(b.item() + "/c.txt", "gamma");
    BackedUp::runToItsEnd(*model, "audit");
    QCOMPARE(model->run()->status, "verified");
    QCOMPARE(state.overview().title, "Your backups are safe");
    QVERIFY2(cardLine(page).endsWith("restore test passed"), qPrintable(cardLine(page)));
    QVERIFY2(rowSummary(page).endsWith("tested \u2713"), qPrintable(rowSummary(page)));
  }

  void aRestoresOutcomeLeavesWithItsSheetItsPageAndARun() {
    BackedUp b;
    if (!b.ready) return;
    const auto model = b.model();
    QVERIFY(model);
    const QString done = "Restored and checked 2 files into %1.";
    auto page = std::make_unique<PointsPage>(model.get());

    BackedUp::restore(*model, b.item(), b.f.root.filePath("out/Sheet"), b.docsItem());
    QCOMPARE(model->restoreMessage(), done.arg("Sheet"));
    QCOMPARE(page->messages().info.toString(), done.arg("Sheet"));
    page->closeSheet();
    QCOMPARE(model->restoreMessage(), std::nullopt);
    QVERIFY(page->messages().info.isNull() || !page->messages().info.isValid());

    BackedUp::restore(*model, b.item(), b.f.root.filePath("out/Page"), b.docsItem());
    QCOMPARE(model->restoreMessage(), done.arg("Page"));
    page.reset();  // the user chose another section
    QCOMPARE(model->restoreMessage(), std::nullopt);

    page = std::make_unique<PointsPage>(model.get());
    BackedUp::restore(*model, b.item(), b.f.root.filePath("out/Run"), b.docsItem());
    model->setRestoreError(QString("Wait for the current backup to finish."));
    ModelFixture::write(b.docs + "/c.txt", "gamma");
    BackedUp::runToItsEnd(*model, "run");
    QCOMPARE(model->run()->status, "completed");
    QCOMPARE(model->restoreMessage(), std::nullopt);
    QCOMPARE(model->restoreError(), std::nullopt);
  }
};

QTEST_MAIN(DamageShownTest)
#include "damage_shown_test.moc"
