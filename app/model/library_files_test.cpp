// The library folder on a drive, manifests and item locations, on folders
// laid out by the test: the checks that keep every path from the drive
// inside the library, links included.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "library_files.h"

namespace {

void write(const QString& path, const QByteArray& content) {
  // Opening a QFile for writing does not create missing parent folders, so they are made first.
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  // A failed QVERIFY returns from this helper only: the test is marked as failed, but its caller
  // carries on.
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
}

}  // namespace

// The tests share one folder tree, which initTestCase lays out once before the first of them.
// Later tests add to it under names of their own, so a new case should not reuse a point id that
// another expects to be missing, such as p3 or p7.
class LibraryFilesTest : public QObject {
  Q_OBJECT

  QTemporaryDir root;
  // Members are initialised in the order they are declared, so root has to stay above the paths
  // built from it.
  QString drive = root.filePath("drive");
  QString library = drive + "/Halvorn Backup";
  // Lies beside the drive folder, not in it, which makes it the outside target for the links that
  // lead out.
  QString home = root.filePath("home");

 private slots:
  void initTestCase() {
    write(library + "/Points/p1/manifest.json", R"({"components": {}})");
    write(library + "/Points/p1/docs/Docs/a.txt", "alpha");
    // A readable manifest, so that refusing p9 can only be due to where it lies and not to its
    // content.
    write(home + "/Points/p9/manifest.json", R"({"components": {"Secret": {"path": "x"}}})");
    write(home + "/secret.txt", "secret");
    QVERIFY(
        QFile::link(home + "/Points/p9", library + "/Points/p9"));  // a point folder leading out
    QVERIFY(QFile::link(home, library + "/Points/p1/home"));        // a folder link leading out
    QVERIFY(QFile::link(library + "/Points/p1/docs",
                        library + "/Points/p2"));  // a link that stays inside
    QVERIFY(QFile::link(home + "/secret.txt", library + "/Points/p1/docs/Docs/leak"));
  }

  void theLibraryFolderPrefersTheCurrentEdition_data() {
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("expected");
    QTest::newRow("both") << QStringList{"Halvorn Backup", "Larkspan 2.0"} << "Halvorn Backup";
    QTest::newRow("former only") << QStringList{"Larkspan 2.0"} << "Larkspan 2.0";
    QTest::newRow("neither") << QStringList{} << "Halvorn Backup";
  }
  void theLibraryFolderPrefersTheCurrentEdition() {
    QFETCH(QStringList, present);
    QFETCH(QString, expected);
    // Each row gets a mount folder of its own, such as "mount both", so folders made for one row
    // cannot affect the next. For "neither" not even the mount folder is created.
    const QString mount = root.filePath(QString("mount %1").arg(QTest::currentDataTag()));
    for (const QString& name : present) QVERIFY(QDir().mkpath(mount + "/" + name));
    QCOMPARE(libraryFolder(mount), mount + "/" + expected);
  }

  void anItemStaysInsideTheLibrary_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("located");
    QTest::newRow("a folder") << "Points/p1/docs/Docs" << true;
    QTest::newRow("a file") << "Points/p1/docs/Docs/a.txt" << true;
    QTest::newRow("missing") << "Points/p1/docs/Gone" << true;
    QTest::newRow("missing below missing") << "Points/p7/docs/Gone" << true;
    // p2 links to p1/docs, so the path resolves to a file within the library and is accepted.
    QTest::newRow("through a link inside") << "Points/p2/Docs/a.txt" << true;
    // The path would end at "etc" inside the library, since the two ".." pieces only undo
    // "Points/x". It is refused for containing ".." at all.
    QTest::newRow("climbing") << "Points/x/../../etc" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("the item is a link") << "Points/p1/docs/Docs/leak" << false;
    QTest::newRow("a point folder leading out") << "Points/p9/manifest.json" << false;
    QTest::newRow("a folder leading out") << "Points/p1/home/secret.txt" << false;
    // The walk along the existing pieces stops after "home", the link. That resolves outside the
    // library, so the missing rest does not help.
    QTest::newRow("missing behind a link out") << "Points/p1/home/nothing/here" << false;
  }
  void anItemStaysInsideTheLibrary() {
    QFETCH(QString, path);
    QFETCH(bool, located);
    const std::optional<QString> location = itemLocation(library, path);
    QCOMPARE(location.has_value(), located);
    // The location keeps the path as given, with links such as p2 left unresolved.
    if (located) QCOMPARE(*location, library + "/" + path);
  }

  void aManifestIsReadOnlyFromInsideTheLibrary() {
    QCOMPARE(readManifest(library, "p1"),
             std::optional<QJsonObject>(QJsonObject{{"components", QJsonObject{}}}));
    // These fail for different reasons: p9 leads out through a link, p3 has no manifest, and the
    // others are not plain names and are refused before a path is built.
    for (const char* id : {"p9", "p3", "", ".", "..", "../home/Points/p9"})
      QVERIFY2(!readManifest(library, id), id);
    // Valid JSON, but an array at the top level, which does not count as a manifest.
    write(library + "/Points/p4/manifest.json", "[1, 2]");
    QVERIFY(!readManifest(library, "p4"));
    // Invalid UTF-8 in a text is replaced, not a reason to give up the manifest.
    write(library + "/Points/p5/manifest.json", "{\"components\": {\"D\xff\": {\"path\": \"x\"}}}");
    QCOMPARE(readManifest(library, "p5")->value("components").toObject().keys(),
             QStringList{"D\uFFFD"});
  }
};

QTEST_GUILESS_MAIN(LibraryFilesTest)
#include "library_files_test.moc"
