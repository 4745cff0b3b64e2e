// The in-app restore on a drive made by real backups of halvorn-engine-sim:
// a folder with a link, a disk image and a Git archive, each restored into a
// new folder and checked against the manifest; drive copies that differ from
// it; and the refusals and failures that keep every copy.
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QTest>

#include "manifest_item.h"
#include "recorded_entries.h"
#include "restore_folder.h"
#include "restorer.h"
#include "testing/sim_engine.h"

namespace {

// What a call of the restorer ended with: the count, or the text of what it threw.
struct Outcome {
  // Stays -1 when the call threw, so a failure can't be mistaken for a check that counted zero
  // files.
  qint64 files = -1;
  QString failure;  // Restorer::Failure
  QString system;   // Restorer::SystemError
};

// Turns the restorer's two exception types into values, so that a test can compare a refusal like
// a result. An exception of another type passes through and fails the test.
template <typename Call>
Outcome outcome(Call call) {
  try {
    return {call(), {}, {}};
  } catch (const Restorer::Failure& f) {
    return {-1, f.message, {}};
  } catch (const Restorer::SystemError& e) {
    return {-1, {}, e.description};
  }
}

Outcome restored(const QString& source, const QString& into, const Restorer::Recorded& recorded,
                 bool unpackGit = false) {
  return outcome([&] { return Restorer::restore(source, into, recorded, unpackGit); });
}

// What a single file records: its digest.
Restorer::Recorded fileRecord(const QString& sha256) {
  return {{QString(), {Restorer::RecordedEntry::Type::file, sha256, {}}}};
}

// Returns an empty string when the path isn't a link or can't be read. readlink() adds no
// terminating NUL, so the string is built from the returned length.
QString linkTarget(const QString& link) {
  char target[4096];
  const ssize_t n = ::readlink(QFile::encodeName(link), target, sizeof target);
  return n < 0 ? QString() : QFile::decodeName(QByteArray(target, n));
}

// Every entry under a folder as "relative path: content" (files), "-> target"
// (links), "/" (folders) or "(special)" (FIFOs and the like), sorted.
QStringList tree(const QString& folder) {
  QStringList out;
  // Hidden is needed to see .hidden, and System to see FIFOs and dangling links. Links to folders
  // are listed but not entered, as FollowSymlinks isn't given.
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo info(it.next());
    // Relative paths let two trees in different places compare as equal.
    const QString relative = QDir(folder).relativeFilePath(info.filePath());
    // lstat() describes the entry itself, not what a link leads to. The zeroed struct means that
    // an entry it can't examine is taken for a special one and isn't opened.
    struct stat status {};
    ::lstat(QFile::encodeName(info.filePath()), &status);
    // Links are sorted out first, because isDir() follows them and would report a link to a folder
    // as a folder.
    if (info.isSymLink())
      out << relative + " -> " + linkTarget(info.filePath());
    else if (info.isDir())
      out << relative + "/";
    else if (!S_ISREG(status.st_mode))
      out << relative + " (special)";  // never opened: a FIFO would wait for a writer
    else
      out << relative + ": " + QString::fromUtf8(SimEngine::read(info.filePath()).toHex());
  }
  // The iterator promises no order, so two equal trees could otherwise give different lists.
  out.sort();
  return out;
}

// Keeps the permission, set-ID and sticky bits and drops the file type, so a folder can be
// compared with 0700 directly. A path that can't be examined gives -1, which equals no mode.
int mode(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The arguments reach the program without a shell, so spaces in the row names used as paths need
// no quoting. A program that can't start or crashes gives a negative result and so counts as
// failed.
bool run(const QString& program, const QStringList& arguments) {
  return QProcess::execute(program, arguments) == 0;
}

// Shared by the rows for a parent member and an absolute member, which must be refused with the
// same words.
const QString unsafeArchive =
    "The Git archive has an unsafe path, so it wasn't unpacked. The archive itself was restored.";

}  // namespace

// The slots share one backup and one scratch folder and run in the order of their declaration.
// None changes the item on the simulated drive: damage is done to a restored copy or to a second
// copy under scratch. Since a restore refuses a folder that exists, each one meant to succeed
// needs a folder name of its own.
class RestorerTest : public QObject {
  Q_OBJECT

  SimEngine sim;
  // These initialisers read sim.root, so sim must stay declared above them.
  QString docs = sim.root.filePath("src/Docs");
  QString vault = sim.root.filePath("src/Vault.img");
  QString repos = sim.root.filePath("src/Repos");
  QTemporaryDir scratch;

  // Only builds the path. The folder itself must not be created here, or the restore would refuse
  // it.
  QString into(const QString& name) const {
    return scratch.filePath("Desktop/Restored from Halvorn Backup/" + name);
  }

  // The current point's manifest item of a component.
  ManifestItem item(const QString& component) const {
    for (const ManifestItem& entry : ManifestItem::items(sim.current()))
      if (entry.name == component) return entry;
    // An unknown component gives a default item, not a failure, so a misspelt name shows up only
    // in the comparison that follows.
    return {};
  }
  // What the current point records of a component, or of an entry in it.
  Restorer::Recorded recorded(const QString& component, const QString& below = {}) const {
    // With `below`, the paths count from that entry: for "sub/b.txt" the file's own record is
    // found under the empty path.
    return recordedEntries(item(component), below);
  }

 private slots:
  // One backup of a folder with a link, a disk image and a Git source.
  void initTestCase() {
    // QtTest calls this slot even when one test is asked for by name. The unprivileged second run
    // needs no backup, as its only test builds its own folder and record.
    if (qEnvironmentVariableIsSet("HALVORN_TEST_UNPRIVILEGED")) return;
    SimEngine::write(docs + "/a.txt", "alpha");
    SimEngine::write(docs + "/sub/b.txt", "beta");
    SimEngine::write(docs + "/.hidden", "");
    QVERIFY(QFile::link("a.txt", docs + "/link"));
    QByteArray image(1'500'000, '\0');
    // The varied bytes make lost, moved or repeated pieces change the contents, which a blank
    // image would hide. Byte 2, for example, is 15838 cut to its low byte, 222.
    for (qsizetype i = 0; i < image.size(); ++i) image[i] = char(i * 7919 % 104729);
    SimEngine::write(vault, image);
    QVERIFY(sim.gitMirrors(repos, "Tools"));
    QVERIFY(sim.trust());
    QVERIFY(sim.addSource("Docs", "folder", docs));
    QVERIFY(sim.addSource("Vault", "image", vault));
    QVERIFY(sim.addSource("Repos", "git", repos));
    QVERIFY(sim.backup());
  }

  void aFolderRestoresByteForByteWithItsLink() {
    const QString folder = into("Docs 2026-12-16 0915");
    const Outcome out = restored(sim.itemPath("Docs"), folder, recorded("Docs"));
    // Joining both texts makes an unexpected error of either kind show its message in the test
    // log.
    QCOMPARE(out.failure + out.system, QString());
    QCOMPARE(out.files, 3);  // a.txt, sub/b.txt, .hidden; the link is copied, not counted
    const QString copy = folder + "/" + QFileInfo(sim.itemPath("Docs")).fileName();
    QCOMPARE(tree(copy), tree(sim.itemPath("Docs")));
    // The comparison above would also pass if the backup had already lost the link on the drive,
    // so the link is looked for by name.
    QVERIFY(tree(copy).contains("link -> a.txt"));
    QCOMPARE(mode(folder), 0700);
    // This holds only if the restore itself made the parent. The slot therefore has to run before
    // the one that creates a folder there through SimEngine::write.
    QCOMPARE(mode(QFileInfo(folder).path()), 0700);
  }

  // A manifest without a digest proves nothing about the copy. A failure
  // names the file and where its copy was kept.
  void aSingleFileIsCheckedAgainstTheManifest_data() {
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::addColumn<bool>("matches");
    // The data function runs after initTestCase, so the manifest can already be read here.
    QTest::newRow("the manifest's digest") << item("Vault").sha256 << true;
    // This has the length and the digits of a real digest, so the row fails on its value and not
    // on its form.
    QTest::newRow("another digest") << std::optional<QString>(QString(64, 'e')) << false;
    QTest::newRow("no digest recorded") << std::optional<QString>() << false;
  }
  void aSingleFileIsCheckedAgainstTheManifest() {
    QFETCH(std::optional<QString>, expected);
    QFETCH(bool, matches);
    ManifestItem manifestItem = item("Vault");
    // Only this copy of the manifest item changes. It still goes through recordedEntries, so the
    // row without a digest also covers how a missing one is recorded.
    manifestItem.sha256 = expected;
    const QString name = QString("Vault %1").arg(QTest::currentDataTag());
    const QString folder = into(name);
    const QString file = QFileInfo(sim.itemPath("Vault")).fileName();
    const Outcome out = restored(sim.itemPath("Vault"), folder, recordedEntries(manifestItem, {}));
    QCOMPARE(out.failure, matches ? QString()
                                  : "The restored copy of " + file +
                                        " didn't match the backup. The copy was kept in " + name +
                                        " for you to look at; nothing was deleted.");
    QCOMPARE(out.files, matches ? 1 : -1);
    // The copy stays, whole, in either case.
    const QString copy = folder + "/" + file;
    // The comparison is with the original source, not the drive's copy, so it covers the backup
    // and the restore together.
    QCOMPARE(SimEngine::read(copy), SimEngine::read(vault));
  }

  void anExistingFolderIsRefusedAndLeftAlone() {
    const QString folder = into("Docs 2026-12-16 0916");
    SimEngine::write(folder + "/mine.txt", "keep me");
    const Outcome out = restored(sim.itemPath("Docs"), folder, recorded("Docs"));
    QCOMPARE(out.failure,
             "A folder named Docs 2026-12-16 0916 already exists there. Nothing was copied.");
    // tree() writes contents as hex, hence toHex() here. Comparing the whole list also shows that
    // nothing was added beside the user's file.
    QCOMPARE(tree(folder), QStringList{"mine.txt: " + QByteArray("keep me").toHex()});
    // A link, even a dangling one, is something there too.
    const QString link = into("Dangling");
    // An existence check that follows links would find nothing at this path, and the restore could
    // then go ahead through the link.
    QVERIFY(QFile::link(scratch.filePath("nowhere"), link));
    QCOMPARE(restored(sim.itemPath("Docs"), link, recorded("Docs")).failure,
             "A folder named Dangling already exists there. Nothing was copied.");
    // The link's target wasn't created either.
    QVERIFY(!QFileInfo::exists(scratch.filePath("nowhere")));
  }

  void aVanishedItemCreatesNothing() {
    const QString folder = into("Gone");
    // The record is a valid one, so the missing source alone causes the refusal.
    QCOMPARE(restored(sim.library + "/Points/none/Docs", folder, recorded("Docs")).failure,
             "The item isn't on the connected drive.");
    QVERIFY(!QFileInfo::exists(folder));
  }

  void aGitArchiveIsUnpackedOnlyOnRequest() {
    const QString archive = sim.itemPath("Repos");
    QVERIFY(archive.endsWith(".tar.gz"));
    const QString kept = into("Repos kept");
    // The archive counts as one file. The count below is also 1, because unpacked members aren't
    // part of the check.
    QCOMPARE(restored(archive, kept, recorded("Repos")).files, 1);
    QVERIFY(!QFileInfo::exists(kept + "/Repositories"));

    const QString unpacked = into("Repos unpacked");
    QCOMPARE(restored(archive, unpacked, recorded("Repos"), true).files, 1);
    QVERIFY(QFileInfo::exists(unpacked + "/" + QFileInfo(archive).fileName()));
    // A full fsck reads the objects of the unpacked mirror, which proves more than that the folder
    // exists.
    QVERIFY(sim.git({"-C", unpacked + "/Repositories/Tools.git", "fsck", "--full"}));
  }

  // Archives made by hand: members that would land outside "Repositories",
  // and archives that tar cannot list or unpack. The archive stays in every case.
  void aBadGitArchiveIsKeptButNotUnpacked_data() {
    QTest::addColumn<QStringList>("tarArguments");  // after "-czf <archive>"
    QTest::addColumn<QString>("failure");
    const QString parts = sim.root.filePath("parts");
    SimEngine::write(parts + "/one/a", "file");
    // "a" is a file under one and a folder under two. The row "unpacking fails" packs both into
    // one archive.
    SimEngine::write(parts + "/two/a/b", "under a file");
    SimEngine::write(parts + "/x", "outside");
    // -P stops tar from stripping the leading "../" when it packs, so the archive really holds a
    // member that points outside.
    QTest::newRow("parent member")
        << QStringList{"-P", "-C", parts + "/one", "../x"} << unsafeArchive;
    QTest::newRow("absolute member") << QStringList{"-P", parts + "/x"} << unsafeArchive;
    // Both names stay inside the folder, so the archive passes the path check. Unpacking then
    // fails at a/b, because "a" has already been written as a file.
    QTest::newRow("unpacking fails")
        << QStringList{"-C", parts + "/one", "a", "-C", parts + "/two", "a/b"}
        << "Unpacking the Git archive failed. Nothing on the drive was changed.";
    // The empty argument list tells the test to write plain text in place of running tar.
    QTest::newRow("not an archive") << QStringList() << "The Git archive couldn't be read.";
  }
  void aBadGitArchiveIsKeptButNotUnpacked() {
    QFETCH(QStringList, tarArguments);
    QFETCH(QString, failure);
    const QString archive =
        sim.root.filePath(QString("made/%1/Repos.tar.gz").arg(QTest::currentDataTag()));
    QDir().mkpath(QFileInfo(archive).path());
    if (tarArguments.isEmpty())
      SimEngine::write(archive, "not gzip");
    else
      QVERIFY(run("/usr/bin/tar", QStringList{"-czf", archive} + tarArguments));
    const QString folder = into(QString("Bad %1").arg(QTest::currentDataTag()));
    // The record is made from this very archive, so the digest check passes and only the unpacking
    // step can fail.
    QCOMPARE(restored(archive, folder, fileRecord(Restorer::sha256(archive)), true).failure,
             failure);
    QCOMPARE(SimEngine::read(folder + "/Repos.tar.gz"), SimEngine::read(archive));
    // The folder "Repositories" is expected only where unpacking had begun. An archive refused or
    // unreadable before that leaves none.
    QCOMPARE(QFileInfo::exists(folder + "/Repositories"), failure.startsWith("Unpacking"));
    QVERIFY(!QFileInfo::exists(sim.root.filePath("made/x")));
  }

  // A copy of the Docs item on the drive, changed by `damage`, is restored
  // and checked against what the point recorded: the failure names the file,
  // and what was copied stays.
  void aDriveCopyThatDiffersFromTheManifestFails_data() {
    // Holds an action and a path separated by the first space, which the test splits again.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("failure");
    // The text given for %1 must equal the row's name, since the test names the restore folder
    // "Damaged" plus that name.
    const QString kept =
        " The copy was kept in Damaged %1 for you to look at; nothing was deleted.";
    QTest::newRow("flipped byte") << "flip sub/b.txt"
                                  << "A restored file didn't match the backup (sub/b.txt)." +
                                         kept.arg("flipped byte");
    QTest::newRow("file missing") << "remove sub/b.txt"
                                  << "A file of the backup is missing on the drive (sub/b.txt)." +
                                         kept.arg("file missing");
    QTest::newRow("file added") << "add sub/c.txt"
                                << "A restored file didn't match the backup (sub/c.txt)." +
                                       kept.arg("file added");
    QTest::newRow("link retargeted")
        << "relink link"
        << "A restored file didn't match the backup (link)." + kept.arg("link retargeted");
    QTest::newRow("file became a FIFO")
        << "fifo sub/b.txt"
        << "A restored file didn't match the backup (sub/b.txt)." + kept.arg("file became a FIFO");
  }
  void aDriveCopyThatDiffersFromTheManifestFails() {
    QFETCH(QString, damage);
    QFETCH(QString, failure);
    const QString source =
        scratch.filePath(QString("drive copies/%1/Docs").arg(QTest::currentDataTag()));
    // Only the parent is made. If `source` existed already, cp would put the copy inside it, as
    // Docs/Docs.
    QDir().mkpath(QFileInfo(source).path());
    // -a copies links as links and keeps modes and times, so the planned damage is the only
    // difference from the record.
    QVERIFY(run("/usr/bin/cp", {"-a", "--", sim.itemPath("Docs"), source}));
    // "flip sub/b.txt" gives the action "flip" and a path ending in /Docs/sub/b.txt. The second
    // part runs to the end of the text, so a path with spaces would stay whole.
    const QString what = damage.section(' ', 0, 0), file = source + "/" + damage.section(' ', 1);
    if (what == "flip") {
      QByteArray bytes = SimEngine::read(file);
      // Flipping the lowest bit turns "beta" into "ceta". The length stays the same, so only the
      // digest can tell.
      bytes[0] = char(bytes[0] ^ 1);
      SimEngine::write(file, bytes);
    } else if (what == "remove") {
      QVERIFY(QFile::remove(file));
    } else if (what == "add") {
      SimEngine::write(file, "gamma");
    } else if (what == "relink") {
      QVERIFY(QFile::remove(file));
      // The new target exists in the same folder, so the link isn't broken: only its recorded
      // target tells the difference.
      QVERIFY(QFile::link(".hidden", file));
    } else {
      // mkfifo() fails on a path that exists, so the file has to go first.
      QVERIFY(QFile::remove(file));
      QCOMPARE(::mkfifo(QFile::encodeName(file), 0600), 0);
    }
    const QString folder = into(QString("Damaged %1").arg(QTest::currentDataTag()));
    const Outcome out = restored(source, folder, recorded("Docs"));
    QCOMPARE(out.failure, failure);
    // Damage must be reported as a failed check, not as a system error, even when the entry has
    // become a FIFO.
    QCOMPARE(out.system, QString());
    // The copy is kept with its damage, so it matches the damaged source and not the original
    // item.
    QCOMPARE(tree(folder + "/Docs"), tree(source));
  }

  void aCopyThatDiffersFromTheRecordNamesTheFile() {
    const QString folder = into("Docs damaged");
    QCOMPARE(restored(sim.itemPath("Docs"), folder, recorded("Docs")).files, 3);
    const QString copy = folder + "/" + QFileInfo(sim.itemPath("Docs")).fileName();
    const QString kept =
        " The copy was kept in Docs damaged for you to look at; nothing was deleted.";
    SimEngine::write(copy + "/sub/b.txt", "bent");
    // Runs the check alone on the copy as it is at each call. The last argument only supplies the
    // folder's name for the message.
    auto check = [&] { return Restorer::checkCopy(copy, recorded("Docs"), "Docs damaged"); };
    QCOMPARE(outcome(check).failure, "A restored file didn't match the backup (sub/b.txt)." + kept);
    QVERIFY(QFile::remove(copy + "/sub/b.txt"));
    QCOMPARE(outcome(check).failure,
             "A file of the backup is missing on the drive (sub/b.txt)." + kept);

    // More than one difference: the whole copy is walked, the first in
    // code-point order of the paths is named, and the rest counted.
    SimEngine::write(copy + "/sub/b.txt", "bent");
    // Now a.txt is missing and sub/b.txt is altered. a.txt sorts first, so it is named and the
    // other counts as 1 more.
    QVERIFY(QFile::remove(copy + "/a.txt"));
    QCOMPARE(
        outcome(check).failure,
        "A file of the backup is missing on the drive (a.txt). There is 1 more problem." + kept);
    // A file that isn't recorded is the third difference, so the message now counts 2 more.
    SimEngine::write(copy + "/sub/c.txt", "gamma");
    QCOMPARE(
        outcome(check).failure,
        "A file of the backup is missing on the drive (a.txt). There are 2 more problems." + kept);
    // outcome() keeps only the message, so the exception is caught here to reach its other fields.
    try {
      check();
      QFAIL("the check passed");
    } catch (const Restorer::Failure& failure) {
      // The count includes the difference named in the message: a.txt plus the 2 more.
      QCOMPARE(failure.differences, 3);
      QCOMPARE(failure.firstDifference, "a.txt");
    }
  }

  // An entry inside a folder item is checked against its part of the record;
  // a path the record does not hold is refused before anything is copied.
  void anEntryInsideAFolderIsCheckedAgainstItsRecord() {
    const QString sub = into("sub");
    // The record is cut down to the same entry as the source. With the whole item's record, the
    // paths would not line up.
    const Outcome folder = restored(sim.itemPath("Docs") + "/sub", sub, recorded("Docs", "sub"));
    QCOMPARE(folder.failure + folder.system, QString());
    QCOMPARE(folder.files, 1);
    QCOMPARE(
        restored(sim.itemPath("Docs") + "/a.txt", into("a.txt"), recorded("Docs", "a.txt")).files,
        1);
    // The empty path stands for the entry itself. The digest is worked out from the text written
    // in initTestCase, independently of the manifest.
    QCOMPARE(recorded("Docs", "sub/b.txt").value({}).sha256,
             QCryptographicHash::hash("beta", QCryptographicHash::Sha256).toHex());

    const QString unknown = into("unknown");
    // The source does exist on the drive. What is missing is a record for the item itself, and
    // that alone must stop the restore.
    QCOMPARE(
        restored(sim.itemPath("Docs") + "/sub", unknown, recorded("Docs", "elsewhere")).failure,
        "The recovery point's manifest doesn't describe this item, so a copy couldn't be checked. "
        "Nothing was copied.");
    QVERIFY(!QFileInfo::exists(unknown));
  }

  // A FIFO where the point has a file is never opened for reading, which
  // would wait for a writer for ever.
  void aFifoOnTheDriveIsRefusedWithoutWaiting() {
    const QString fifo = scratch.filePath("fifo drive/Vault.img");
    QDir().mkpath(QFileInfo(fifo).path());
    QCOMPARE(::mkfifo(QFile::encodeName(fifo), 0600), 0);
    const QString folder = into("Vault fifo");
    QCOMPARE(restored(fifo, folder, recorded("Vault")).failure,
             "The item on the drive isn't a file or a folder, so it wasn't restored. Nothing was "
             "copied.");
    QVERIFY(!QFileInfo::exists(folder));
    // size() only gives the lambda a number to return, as Outcome holds a count. The call is
    // expected to throw before that.
    QCOMPARE(outcome([&] { return Restorer::sha256(fifo).size(); }).system,
             fifo + ": not a regular file");
  }

  // A walk that cannot list a subfolder of the copy fails with the system's
  // reason: a short count must never read as a complete check. Root reads
  // any folder, so under root the test runs itself again as nobody.
  void aFolderThatCannotBeListedFailsTheCheck() {
    // The second run isn't root, so it skips this branch and can't start a third.
    if (::geteuid() == 0) {
      QProcess self;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("HALVORN_TEST_UNPRIVILEGED", "1");
      // The caller's temporary folder may be closed to the other user, while /tmp is normally open
      // to everyone.
      env.insert("TMPDIR", "/tmp");
      self.setProcessEnvironment(env);
      // Passes the second run's output through, so its failures can be read in this test's log.
      self.setProcessChannelMode(QProcess::ForwardedChannels);
      self.start("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                      QCoreApplication::applicationFilePath(),
                                      "aFolderThatCannotBeListedFailsTheCheck"});
      QVERIFY(self.waitForFinished(-1));
      // A QtTest program exits with the number of failed tests, so 0 means that the check passed
      // there.
      QCOMPARE(self.exitCode(), 0);
      return;
    }
    QTemporaryDir place;
    const QString source = place.filePath("Docs"), folder = place.filePath("Restored/Docs now");
    SimEngine::write(source + "/a.txt", "alpha");
    SimEngine::write(source + "/sub/b.txt", "beta");
    using Type = Restorer::RecordedEntry::Type;
    const auto digest = [](const QByteArray& bytes) {
      return QString::fromLatin1(
          QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    };
    // Written by hand because the second run has no backup to read. The entry with the empty path
    // is required: without it nothing would be copied.
    const Restorer::Recorded record{{"", {Type::directory, {}, {}}},
                                    {"a.txt", {Type::file, digest("alpha"), {}}},
                                    {"sub", {Type::directory, {}, {}}},
                                    {"sub/b.txt", {Type::file, digest("beta"), {}}}};
    // The same copy and record pass first, so the later failure can come only from the changed
    // permissions.
    QCOMPARE(restored(source, folder, record).files, 2);
    QVERIFY(QFile::setPermissions(folder + "/Docs/sub", {}));
    const Outcome out =
        outcome([&] { return Restorer::checkCopy(folder + "/Docs", record, "Docs now"); });
    // Access is given back before the comparisons, because a failed QCOMPARE leaves the function
    // at once and the temporary folder could then not be removed. The last read needs it too.
    QFile::setPermissions(folder + "/Docs/sub",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(out.files, -1);
    QCOMPARE(out.system, folder + "/Docs/sub: Permission denied");
    QCOMPARE(SimEngine::read(folder + "/Docs/sub/b.txt"), "beta");
  }

  void sha256ReadsWholeFiles() {
    const QString file = scratch.filePath("big.bin");
    // With pieces of 4 MiB this takes two full reads and a shorter one of 1 MiB and 5 bytes.
    QByteArray content(9 * 1024 * 1024 + 5, '\0');
    // The pattern repeats every 251 bytes, which doesn't divide 4 MiB, so the pieces differ and a
    // skipped or repeated one changes the digest.
    for (qsizetype i = 0; i < content.size(); ++i) content[i] = char(i * 31 % 251);
    SimEngine::write(file, content);
    QCOMPARE(Restorer::sha256(file),
             QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    SimEngine::write(file, "abc");
    // This is the well-known SHA-256 example value, so the result is also checked against
    // something not computed by Qt.
    QCOMPARE(Restorer::sha256(file),
             "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QCOMPARE(outcome([&] { return Restorer::sha256(scratch.filePath("none")).size(); }).system,
             scratch.filePath("none") + ": No such file or directory");
  }

  void theDefaultFolderIsOneNewFolderOnTheDesktop_data() {
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QString base = "/home/ada/Desktop/Restored from Halvorn Backup/";
    QTest::newRow("plain") << "/home/ada/Desktop"
                           << "Documents" << base + "Documents 2025-03-14 0915";
    // Without a desktop folder, the path is expected to start at the home folder.
    QTest::newRow("no desktop")
        << ""
        << "Documents"
        << "/home/ada/Restored from Halvorn Backup/Documents 2025-03-14 0915";
    // Each slash is expected to become a hyphen, so that the name stays one folder and can't lead
    // out of the base.
    QTest::newRow("slashes") << "/home/ada/Desktop"
                             << "../../etc" << base + "..-..-etc 2025-03-14 0915";
    QTest::newRow("absolute") << "/home/ada/Desktop"
                              << "/etc" << base + "-etc 2025-03-14 0915";
    // Built in pieces because a plain string literal would end at the NUL.
    QTest::newRow("NUL") << "/home/ada/Desktop" << QString("a") + QChar(0) + "b"
                         << base + "a-b 2025-03-14 0915";
    QTest::newRow("empty") << "/home/ada/Desktop"
                           << "" << base + "Restored item 2025-03-14 0915";
    QTest::newRow("dot") << "/home/ada/Desktop"
                         << "." << base + "Restored item 2025-03-14 0915";
    QTest::newRow("dot dot") << "/home/ada/Desktop"
                             << ".." << base + "Restored item 2025-03-14 0915";
  }
  void theDefaultFolderIsOneNewFolderOnTheDesktop() {
    QFETCH(QString, desktop);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // The 59 seconds show that the time is cut to the minute and not rounded: 0915, not 0916.
    const QDateTime now(QDate(2025, 3, 14), QTime(9, 15, 59));
    QCOMPARE(defaultRestoreFolder(desktop, "/home/ada", now, name), expected);
  }
};

// The tests need no display. The application object made here also provides the program path for
// the unprivileged second run.
QTEST_GUILESS_MAIN(RestorerTest)
#include "restorer_test.moc"
