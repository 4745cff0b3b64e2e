// The in-app restore through the model, from a drive made by a real backup:
// its texts, its guards, the reveal of the new folder, and a completion that
// arrives after the model is gone.
#include <QThreadPool>

#include "model_fixture.h"
#include "testing/stopped_run.h"

class ModelRestoreTest : public QObject {
  Q_OBJECT

  ModelFixture f;
  QString docs = f.home + "/Documents";
  QString item;  // the Documents folder of the backup on the drive

 private slots:
  void initTestCase() {
    ModelFixture::write(docs + "/a.txt", "alpha");
    ModelFixture::write(docs + "/sub/b.txt", "beta");
    QCOMPARE(f.engine({"trust", "--uuid", ModelFixture::driveUUID, "--name", "Office"}), 0);
    QCOMPARE(f.engine({"add-source", "--name", "Documents", "--type", "folder", "--path", docs}), 0);
    QCOMPARE(f.engine({"run"}), 0);
    const QJsonObject current = QJsonDocument::fromJson([&] {
      QFile file(f.drive + "/Halvorn Backup/CURRENT.json");
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }()).object();
    item = f.drive + "/Halvorn Backup/" +
           current["components"].toObject()["Documents"].toObject()["path"].toString();
    QVERIFY(QFileInfo(item).isDir());
  }

  void restoresIntoTheDefaultFolderAndRevealsIt() {
    f.platform.workspace->home = f.root.filePath("user");
    f.platform.clock->time = QDateTime(QDate(2025, 3, 14), QTime(9, 15)).toSecsSinceEpoch();
    const auto model = f.model();
    const QString into = model->defaultRestoreFolder("Documents");
    QCOMPARE(into, f.root.filePath("user/Restored from Halvorn Backup/Documents 2025-03-14 0915"));

    model->setRestoreError(QString("old"));
    model->restore(item, into, std::nullopt, false);
    QVERIFY(model->restoreBusy());
    QCOMPARE(model->restoreError(), std::nullopt);
    QCOMPARE(model->restoreMessage(), "Copying and checking every file\u2026");
    model->restore(item, into + " again", std::nullopt, false);  // ignored while busy, no text
    QCOMPARE(model->restoreMessage(), "Copying and checking every file\u2026");
    QTRY_VERIFY_WITH_TIMEOUT(!model->restoreBusy(), 60000);
    QCOMPARE(model->restoreError(), std::nullopt);
    QCOMPARE(model->restoreMessage(), "Restored and checked 2 files into Documents 2025-03-14 0915.");
    QCOMPARE(f.platform.workspace->revealed, QStringList{into});
    QVERIFY(!QFileInfo::exists(into + " again"));

    // The same minute again: refused, and the folder stays as it was.
    model->restore(item, into, std::nullopt, false);
    QTRY_VERIFY_WITH_TIMEOUT(!model->restoreBusy(), 60000);
    QCOMPARE(model->restoreMessage(), std::nullopt);
    QCOMPARE(model->restoreError(),
             "A folder named Documents 2025-03-14 0915 already exists there. Nothing was copied.");
    QCOMPARE(f.platform.workspace->revealed.size(), 1);
  }

  void aSingleFileSaysOneFile() {
    const auto model = f.model();
    const QString into = f.root.filePath("one/A");
    model->restore(item + "/a.txt", into, std::nullopt, false);
    QTRY_VERIFY_WITH_TIMEOUT(!model->restoreBusy(), 60000);
    QCOMPARE(model->restoreMessage(), "Restored and checked 1 file into A.");
  }

  void aRunningBackupBlocksARestore() {
    const auto model = f.model();
    ModelFixture::write(docs + "/c.txt", "gamma");
    StoppedRun run(f);
    QTRY_VERIFY_WITH_TIMEOUT(run.stopped(), 60000);
    model->refresh();
    QVERIFY(model->isRunning());
    const QString into = f.root.filePath("blocked/Documents");
    model->restore(item, into, std::nullopt, false);
    QVERIFY(!model->restoreBusy());
    QCOMPARE(model->restoreError(), "Wait for the current backup to finish.");
    QVERIFY(!QFileInfo::exists(into));
  }

  void aLateCompletionIsDropped() {
    auto model = f.model();
    const QString into = f.root.filePath("late/Documents");
    model->restore(item, into, std::nullopt, false);
    model.reset();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(QFileInfo(into + "/" + QFileInfo(item).fileName() + "/sub/b.txt").isFile());
  }
};

QTEST_GUILESS_MAIN(ModelRestoreTest)
#include "model_restore_test.moc"
