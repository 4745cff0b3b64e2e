// The in-app restore through the model, from a drive made by a real backup:
// its texts, its guards, the reveal of the new folder, and an outcome that
// arrives after the model is gone.
#include <QThreadPool>

#include "model_fixture.h"
#include "testing/stopped_run.h"

namespace {

// One backup of a Documents folder with two files, and where its copy is on
// the drive.
struct BackedUp {
  ModelFixture f;
  QString docs = f.home + "/Documents";
  QString item;

  BackedUp() {
    ModelFixture::write(docs + "/sub/b.txt", "beta");
    f.trustDrive();
    f.addFolderSource("Documents", docs);
    if (f.engine({"run"}) != 0) return;
    QFile file(f.drive + "/Halvorn Backup/CURRENT.json");
    if (!file.open(QIODevice::ReadOnly)) return;
    const QJsonObject current = QJsonDocument::fromJson(file.readAll()).object();
    item = f.drive + "/Halvorn Backup/" +
           current["components"].toObject()["Documents"].toObject()["path"].toString();
  }
};

const QString working = "Copying and checking every file\u2026";

}  // namespace

class ModelRestoreTest : public QObject {
  Q_OBJECT

 private slots:
  void restoresIntoTheDefaultFolderAndRevealsIt() {
    BackedUp b;
    QVERIFY(QFileInfo(b.item).isDir());
    b.f.platform.workspace->home = b.f.root.filePath("user");
    b.f.platform.clock->time = double(QDateTime(QDate(2025, 3, 14), QTime(9, 15)).toSecsSinceEpoch());
    const auto model = b.f.model();
    const QString into = model->defaultRestoreFolder("Documents");
    QCOMPARE(into, b.f.root.filePath("user/Restored from Halvorn Backup/Documents 2025-03-14 0915"));

    model->setRestoreError(QString("old"));
    model->restore(b.item, into, std::nullopt, false);
    QVERIFY(model->restoreBusy());
    QCOMPARE(model->restoreError(), std::nullopt);
    QCOMPARE(model->restoreMessage(), working);
    // Ignored while busy: no text changes and nothing is copied.
    model->restore(b.item, into + " again", std::nullopt, false);
    QCOMPARE(model->restoreError(), std::nullopt);
    QCOMPARE(model->restoreMessage(), working);
    QTRY_VERIFY_WITH_TIMEOUT(!model->restoreBusy(), 60000);
    QCOMPARE(model->restoreError(), std::nullopt);
    QCOMPARE(model->restoreMessage(), "Restored and checked 2 files into Documents 2025-03-14 0915.");
    QCOMPARE(b.f.platform.workspace->revealed, QStringList{into});
    QVERIFY(QFileInfo(into + "/" + QFileInfo(b.item).fileName() + "/sub/b.txt").isFile());
    QVERIFY(!QFileInfo::exists(into + " again"));

    // The same minute again: refused, and the folder stays as it was.
    model->restore(b.item, into, std::nullopt, false);
    QTRY_VERIFY_WITH_TIMEOUT(!model->restoreBusy(), 60000);
    QCOMPARE(model->restoreMessage(), std::nullopt);
    QCOMPARE(model->restoreError(),
             "A folder named Documents 2025-03-14 0915 already exists there. Nothing was copied.");
    QCOMPARE(b.f.platform.workspace->revealed.size(), 1);

    // One file says "1 file"; an item gone from the drive says so.
    model->restore(b.item + "/a.txt", b.f.root.filePath("one/A"), std::nullopt, false);
    QTRY_VERIFY_WITH_TIMEOUT(!model->restoreBusy(), 60000);
    QCOMPARE(model->restoreMessage(), "Restored and checked 1 file into A.");
    model->restore(b.item + "/gone.txt", b.f.root.filePath("gone/B"), std::nullopt, false);
    QTRY_VERIFY_WITH_TIMEOUT(!model->restoreBusy(), 60000);
    QCOMPARE(model->restoreMessage(), std::nullopt);
    QCOMPARE(model->restoreError(), "The item isn't on the connected drive.");
    QCOMPARE(b.f.platform.workspace->revealed.size(), 2);
  }

  void aRunningBackupBlocksARestore() {
    BackedUp b;
    const auto model = b.f.model();
    ModelFixture::write(b.docs + "/c.txt", "gamma");
    StoppedRun run(b.f);
    QTRY_VERIFY_WITH_TIMEOUT(run.stopped(), 60000);
    model->refresh();
    QVERIFY(model->isRunning());
    const QString into = b.f.root.filePath("blocked/Documents");
    model->setRestoreMessage(QString("unchanged"));
    model->restore(b.item, into, std::nullopt, false);
    QVERIFY(!model->restoreBusy());
    QCOMPARE(model->restoreError(), "Wait for the current backup to finish.");
    QCOMPARE(model->restoreMessage(), "unchanged");
    QTest::qWait(200);
    QVERIFY(!QFileInfo::exists(into));
  }

  void anOutcomeAfterTheModelIsGoneIsDropped() {
    BackedUp b;
    auto model = b.f.model();
    const QString into = b.f.root.filePath("late/Documents");
    model->restore(b.item, into, std::nullopt, false);
    model.reset();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The restore itself finished and kept its copy.
    QVERIFY(QFileInfo(into + "/" + QFileInfo(b.item).fileName() + "/sub/b.txt").isFile());
  }
};

QTEST_GUILESS_MAIN(ModelRestoreTest)
#include "model_restore_test.moc"
