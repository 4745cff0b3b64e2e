// The in-app restore through the model, from a drive made by a real backup:
// its texts, its guards, the reveal of the new folder, a drive copy that
// differs from its manifest, things on the drive that are no files, the
// restore's own thread, and an outcome that arrives after the model is gone.
#include <sys/stat.h>

#include <QSemaphore>
#include <QThreadPool>

#include "model_fixture.h"
#include "restore_thread.h"
#include "testing/stopped_run.h"

namespace {

// One backup of a Documents folder with two files, and where its copy is on
// the drive.
struct BackedUp {
  ModelFixture f;
  QString docs = f.home + "/Documents";
  QString item;
  ManifestItem docsItem;  // the manifest's record of it
  QString pointID;

  BackedUp() {
    ModelFixture::write(docs + "/sub/b.txt", "beta");
    f.trustDrive();
    f.addFolderSource("Documents", docs);
    if (f.engine({"run"}) != 0) return;
    QFile file(f.drive + "/Halvorn Backup/CURRENT.json");
    if (!file.open(QIODevice::ReadOnly)) return;
    const QJsonObject current = QJsonDocument::fromJson(file.readAll()).object();
    const QString path =
        current["components"].toObject()["Documents"].toObject()["path"].toString();
    item = f.drive + "/Halvorn Backup/" + path;
    docsItem = ManifestItem::items(current).value(0);
    pointID = path.section('/', 1, 1);  // "Points/<id>/…"
  }

  // The model, once it knows the drive is connected (restores find their
  // items on it).
  std::unique_ptr<BackupModel> model() {
    auto made = f.model();
    if (!QTest::qWaitFor([&] { return made->connectedDrive().has_value(); }, 60000)) return nullptr;
    return made;
  }

  // Restores `source` (the item or a path in it) and waits for the outcome.
  void restore(BackupModel& model, const QString& source, const QString& into) const {
    model.restore(source, into, docsItem, false);
    QTRY_VERIFY_WITH_TIMEOUT(!model.restoreBusy(), 60000);
  }
};

const QString working = "Copying and checking every file\u2026";

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class ModelRestoreTest : public QObject {
  Q_OBJECT

 private slots:
  void restoresIntoTheDefaultFolderAndRevealsIt() {
    BackedUp b;
    QVERIFY(QFileInfo(b.item).isDir());
    b.f.platform.workspace->home = b.f.root.filePath("user");
    b.f.platform.clock->time =
        double(QDateTime(QDate(2025, 3, 14), QTime(9, 15)).toSecsSinceEpoch());
    const auto model = b.model();
    QVERIFY(model);
    const QString into = model->defaultRestoreFolder("Documents");
    QCOMPARE(into,
             b.f.root.filePath("user/Restored from Halvorn Backup/Documents 2025-03-14 0915"));

    model->setRestoreError(QString("old"));
    model->restore(b.item, into, b.docsItem, false);
    QVERIFY(model->restoreBusy());
    QCOMPARE(model->restoreError(), std::nullopt);
    QCOMPARE(model->restoreMessage(), working);
    // Ignored while busy: no text changes and nothing is copied.
    model->restore(b.item, into + " again", b.docsItem, false);
    QCOMPARE(model->restoreError(), std::nullopt);
    QCOMPARE(model->restoreMessage(), working);
    QTRY_VERIFY_WITH_TIMEOUT(!model->restoreBusy(), 60000);
    QCOMPARE(model->restoreError(), std::nullopt);
    QCOMPARE(model->restoreMessage(),
             "Restored and checked 2 files into Documents 2025-03-14 0915.");
    QCOMPARE(b.f.platform.workspace->revealed, QStringList{into});
    QVERIFY(QFileInfo(into + "/" + QFileInfo(b.item).fileName() + "/sub/b.txt").isFile());
    QVERIFY(!QFileInfo::exists(into + " again"));

    // The same minute again: refused, and the folder stays as it was.
    model->restore(b.item, into, b.docsItem, false);
    QTRY_VERIFY_WITH_TIMEOUT(!model->restoreBusy(), 60000);
    QCOMPARE(model->restoreMessage(), std::nullopt);
    QCOMPARE(model->restoreError(),
             "A folder named Documents 2025-03-14 0915 already exists there. Nothing was copied.");
    QCOMPARE(b.f.platform.workspace->revealed.size(), 1);

    // One file says "1 file"; an item gone from the drive says so.
    model->restore(b.item + "/a.txt", b.f.root.filePath("one/A"), b.docsItem, false);
    QTRY_VERIFY_WITH_TIMEOUT(!model->restoreBusy(), 60000);
    QCOMPARE(model->restoreMessage(), "Restored and checked 1 file into A.");
    model->restore(b.item + "/gone.txt", b.f.root.filePath("gone/B"), b.docsItem, false);
    QTRY_VERIFY_WITH_TIMEOUT(!model->restoreBusy(), 60000);
    QCOMPARE(model->restoreMessage(), std::nullopt);
    QCOMPARE(model->restoreError(), "The item isn't on the connected drive.");
    QCOMPARE(b.f.platform.workspace->revealed.size(), 2);
  }

  void aRunningBackupBlocksARestore() {
    BackedUp b;
    const auto model = b.model();
    QVERIFY(model);
    ModelFixture::write(b.docs + "/c.txt", "gamma");
    StoppedRun run(b.f);
    QTRY_VERIFY_WITH_TIMEOUT(run.stopped(), 60000);
    model->refresh();
    QVERIFY(model->isRunning());
    const QString into = b.f.root.filePath("blocked/Documents");
    model->setRestoreMessage(QString("unchanged"));
    model->restore(b.item, into, b.docsItem, false);
    QVERIFY(!model->restoreBusy());
    QCOMPARE(model->restoreError(), "Wait for the current backup to finish.");
    QCOMPARE(model->restoreMessage(), "unchanged");
    // Any restore that had started would have ended when its thread is idle.
    QVERIFY(restoreThread().waitForDone(60000));
    QVERIFY(!QFileInfo::exists(into));
  }

  // The drive's copy is what may be damaged, so the restored copy is checked
  // against the manifest: a flipped byte and a missing file are failures that
  // name the file, and what was copied stays unrevealed in its folder.
  void aDriveCopyThatDiffersFromItsManifestFails() {
    BackedUp b;
    const auto model = b.model();
    QVERIFY(model);
    const QString kept = " The copy was kept in %1 for you to look at; nothing was deleted.";
    const QString damaged = b.item + "/sub/b.txt";
    ModelFixture::write(damaged, "bent");
    b.restore(*model, b.item, b.f.root.filePath("out/Flipped"));
    QCOMPARE(model->restoreMessage(), std::nullopt);
    QCOMPARE(model->restoreError(),
             "A restored file didn't match the backup (sub/b.txt)." + kept.arg("Flipped"));
    QCOMPARE(
        readFile(b.f.root.filePath("out/Flipped/") + QFileInfo(b.item).fileName() + "/sub/b.txt"),
        "bent");

    ModelFixture::write(damaged, "beta");
    QVERIFY(QFile::remove(b.item + "/a.txt"));
    b.restore(*model, b.item, b.f.root.filePath("out/Missing"));
    QCOMPARE(model->restoreError(),
             "A file of the backup is missing on the drive (a.txt)." + kept.arg("Missing"));
    QVERIFY(
        QFileInfo(b.f.root.filePath("out/Missing/") + QFileInfo(b.item).fileName() + "/sub/b.txt")
            .isFile());
    QVERIFY(b.f.platform.workspace->revealed.isEmpty());

    // The sound part of the same item still restores.
    b.restore(*model, b.item + "/sub", b.f.root.filePath("out/Sub"));
    QCOMPARE(model->restoreError(), std::nullopt);
    QCOMPARE(model->restoreMessage(), "Restored and checked 1 file into Sub.");
  }

  // FIFOs on the drive are never opened for reading: neither a manifest nor
  // an item may wait for a writer that never comes.
  void fifosOnTheDriveHangNothing() {
    BackedUp b;
    const auto model = b.model();
    QVERIFY(model);
    const PointRow point(QJsonObject{{"id", b.pointID}});
    QCOMPARE(model->libraries().manifest(point).size(), 1);
    const QString manifest = b.f.drive + "/Halvorn Backup/Points/" + b.pointID + "/manifest.json";
    QVERIFY(QFile::rename(manifest, manifest + ".away"));
    QCOMPARE(::mkfifo(QFile::encodeName(manifest), 0600), 0);
    QVERIFY(model->libraries().manifest(point).isEmpty());

    QVERIFY(QDir().rename(b.item, b.item + ".away"));
    QCOMPARE(::mkfifo(QFile::encodeName(b.item), 0600), 0);
    const QString into = b.f.root.filePath("out/Fifo");
    b.restore(*model, b.item, into);
    QCOMPARE(model->restoreError(),
             "The item on the drive isn't a file or a folder, so it wasn't restored. Nothing was "
             "copied.");
    QVERIFY(!QFileInfo::exists(into));
  }

  // A restore runs on its own thread: with Qt's global pool down to one busy
  // thread, as on a computer with one core, a restore still runs to its end,
  // and the pool is left to the engine's answers.
  void aRestoreRunsApartFromTheGlobalPool() {
    BackedUp b;
    const auto model = b.model();
    QVERIFY(model);
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore release;
    pool->start([&release] { release.acquire(); });
    b.restore(*model, b.item, b.f.root.filePath("out/Apart"));
    release.release();
    QVERIFY(pool->waitForDone(60000));
    pool->setMaxThreadCount(threads);
    QCOMPARE(model->restoreError(), std::nullopt);
    QCOMPARE(model->restoreMessage(), "Restored and checked 2 files into Apart.");
  }

  void anOutcomeAfterTheModelIsGoneIsDropped() {
    BackedUp b;
    auto model = b.model();
    QVERIFY(model);
    const QString into = b.f.root.filePath("late/Documents");
    model->restore(b.item, into, b.docsItem, false);
    model.reset();
    QVERIFY(restoreThread().waitForDone(60000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The restore itself finished and kept its copy.
    QVERIFY(QFileInfo(into + "/" + QFileInfo(b.item).fileName() + "/sub/b.txt").isFile());
  }
};

QTEST_GUILESS_MAIN(ModelRestoreTest)
#include "model_restore_test.moc"
