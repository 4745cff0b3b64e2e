#include "platform/posix_files.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

class PosixFilesTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir;
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  void write(const char* name, const QByteArray& bytes) {
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
  }

 private slots:
  void initTestCase() {
    write("ten", "0123456789");
    write("empty", {});
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    QCOMPARE(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
  }

  // Only a regular file of at most the limit is read, whole; a FIFO is
  // refused without waiting for a writer. A file whose length stat does not
  // tell (/proc) is read to its end, and still refused past the limit.
  void readsOnlyRegularFilesUpToTheLimit_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("read");
    QTest::newRow("under the limit") << path("ten") << qint64(11) << true;
    QTest::newRow("at the limit") << path("ten") << qint64(10) << true;
    QTest::newRow("over the limit") << path("ten") << qint64(9) << false;
    QTest::newRow("empty") << path("empty") << qint64(0) << true;
    QTest::newRow("folder") << path("folder") << qint64(1 << 20) << false;
    QTest::newRow("FIFO") << path("fifo") << qint64(1 << 20) << false;
    QTest::newRow("missing") << path("missing") << qint64(1 << 20) << false;
    QTest::newRow("proc, in full")
        << QStringLiteral("/proc/self/mountinfo") << qint64(1 << 20) << true;
    QTest::newRow("proc, over the limit")
        << QStringLiteral("/proc/self/mountinfo") << qint64(8) << false;
  }
  void readsOnlyRegularFilesUpToTheLimit() {
    QFETCH(QString, file);
    QFETCH(qint64, limit);
    QFETCH(bool, read);
    const std::optional<QByteArray> bytes = PosixFiles::readRegular(file, limit);
    QCOMPARE(bytes.has_value(), read);
    if (!read) return;
    QFile expected(file);
    QVERIFY(expected.open(QIODevice::ReadOnly));
    QCOMPARE(*bytes, expected.readAll());
  }

  // A name inside an open folder reads the same as its path.
  void readsANameInsideAnOpenFolder() {
    const int folder =
        ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folder >= 0);
    QCOMPARE(PosixFiles::readRegular(folder, "ten", 10), std::optional<QByteArray>("0123456789"));
    QCOMPARE(PosixFiles::readRegular(folder, "fifo", 10), std::nullopt);
    ::close(folder);
  }

  // A file rewritten in place with its size and modification time kept
  // still tells by its change time; a missing one says why.
  void identityTellsARewriteInPlace() {
    write("kept", "before");
    const auto before = PosixFiles::identity(path("kept"));
    QVERIFY(before);
    QCOMPARE(PosixFiles::identity(path("kept")), before);
    struct stat facts;
    QCOMPARE(::stat(QFile::encodeName(path("kept")).constData(), &facts), 0);
    QCOMPARE(PosixFiles::identityOf(facts), *before);
    write("kept", "after!");
    // Setting the times back moves the change time, once the coarse clock
    // the file system stamps with has moved.
    const struct timespec times[2] = {facts.st_atim, facts.st_mtim};
    std::optional<PosixFiles::Identity> after;
    QDeadlineTimer deadline(5000);
    do {
      QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path("kept")).constData(), times, 0), 0);
      after = PosixFiles::identity(path("kept"));
      QVERIFY(after);
    } while (after->changedNs == before->changedNs && !deadline.hasExpired());
    QCOMPARE(after->size, before->size);
    QCOMPARE(after->modifiedNs, before->modifiedNs);
    QVERIFY(after != before);

    errno = 0;
    QCOMPARE(PosixFiles::identity(path("missing")), std::nullopt);
    QCOMPARE(errno, ENOENT);
  }
};

QTEST_GUILESS_MAIN(PosixFilesTest)
#include "posix_files_test.moc"
