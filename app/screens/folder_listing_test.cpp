// The browser's listing on real folders: order, hidden files and links left
// out, unreadable or vanished folders listed as empty.
#include "folder_listing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The file closes when `file` goes out of scope, which flushes it, so a listing made afterwards
// sees the full size.
void write(const QString& path, int bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(bytes, 'x'));
}
QString names(const QList<FolderEntry>& entries) {
  QStringList parts;
  // The trailing slash marks folders, so one string checks both order and kind.
  for (const FolderEntry& e : entries) parts << e.name + (e.isDir ? "/" : "");
  return parts.join(' ');
}
// A fixed locale keeps the expected order independent of the machine's settings.
const QLocale kLocale(QLocale::English, QLocale::UnitedStates);
}  // namespace

class FolderListingTest : public QObject {
  Q_OBJECT
 private slots:
  void foldersFirstThenFinderOrder() {
    QTemporaryDir dir;
    for (const char* name : {"b", "A", "file10", "file2"}) write(dir.filePath(name), 3);
    QVERIFY(QDir(dir.path()).mkdir("z"));
    const QList<FolderEntry> entries = FolderListing::list(dir.path(), kLocale);
    // Plain text order would put "file10" before "file2", and "z" would come last if folders
    // weren't put first.
    QCOMPARE(names(entries), QString("z/ A b file2 file10"));
    // Index 1 is "A" with its three bytes; index 0 is the folder "z", whose size is reported as 0.
    QCOMPARE(entries[1].size, 3);
    QCOMPARE(entries[0].size, 0);
  }

  void equalNamesKeepTheirOrder() {
    // "a" and "A" compare equal without case: the stable sort keeps them as given.
    QList<FolderEntry> entries{{"b", false, 0}, {"a", false, 1}, {"A", false, 2}, {"d", true, 0}};
    FolderListing::sort(entries, kLocale);
    QCOMPARE(names(entries), QString("d/ a A b"));
    // The reversed input comes out reversed, which shows that ties follow the input and not a
    // preference for one case.
    entries = {{"A", false, 2}, {"a", false, 1}};
    FolderListing::sort(entries, kLocale);
    QCOMPARE(names(entries), QString("A a"));
  }

  void hiddenAndLinksLeftOut() {
    QTemporaryDir dir;
    write(dir.filePath(".hidden"), 1);
    write(dir.filePath("real"), 1);
    QVERIFY(QDir(dir.path()).mkdir(".git"));
    QVERIFY(QFile::link(dir.filePath("real"), dir.filePath("link")));
    // A link to a folder, beside the link to a file and the broken one, since each could slip past
    // a different filter.
    QVERIFY(QFile::link("/", dir.filePath("root-link")));
    QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("broken")));
    QCOMPARE(names(FolderListing::list(dir.path(), kLocale)), QString("real"));
    // Now "link" is broken too, and only hidden entries and links remain.
    QFile::remove(dir.filePath("real"));
    QVERIFY(FolderListing::list(dir.path(), kLocale).isEmpty());
  }

  void missingOrUnreadableIsEmpty() {
    QTemporaryDir dir;
    QVERIFY(FolderListing::list(dir.filePath("gone"), kLocale).isEmpty());
    // Qt takes an empty path as the current directory, so list has to return early here.
    QVERIFY(FolderListing::list(QString(), kLocale).isEmpty());
    write(dir.filePath("plain"), 1);
    // The path exists but names a file, which has no entries.
    QVERIFY(FolderListing::list(dir.filePath("plain"), kLocale).isEmpty());
  }
};

QTEST_GUILESS_MAIN(FolderListingTest)
#include "folder_listing_test.moc"
