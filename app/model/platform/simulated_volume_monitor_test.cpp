/*
 * Tests SimulatedVolumeMonitor against a real folder tree, where a JSON file pairs UUIDs with
 * mount folders and a volume counts as mounted only while it is listed and its folder exists. Each
 * test lays out folders and file before it creates a monitor, and the last one then changes both
 * while the monitor lives. init() empties the shared temporary folder before each test, so no test
 * sees another's drives.
 */
#include "platform/simulated_volume_monitor.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// fileName() is empty for a path that ends in a slash, so expecting "b=U-B" also requires the
// monitor to report mounts without the slash that writeVolumes() appends.
QStringList listed(const QList<MountedVolume>& volumes) {
  QStringList found;
  for (const auto& v : volumes) found << QFileInfo(v.path).fileName() + "=" + v.uuid;
  return found;
}

}  // namespace

class SimulatedVolumeMonitorTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir;
  QString file() const { return dir.filePath("volumes.json"); }
  QString drive(const QString& name) const { return dir.filePath("drives/" + name); }

  // Replaces the file atomically, as the engine and the tests do.
  void writeFile(const QByteArray& bytes) {
    QFile temporary(file() + ".new");
    QVERIFY(temporary.open(QIODevice::WriteOnly | QIODevice::Truncate));
    temporary.write(bytes);
    temporary.close();
    // POSIX rename() replaces an existing target in one step, which QFile::rename() refuses to do;
    // a reader sees the old file or the new one, never half of it.
    QVERIFY(::rename(QFile::encodeName(temporary.fileName()).constData(),
                     QFile::encodeName(file()).constData()) == 0);
  }
  void writeVolumes(const QList<QPair<QString, QString>>& volumes) {
    QJsonArray list;
    for (const auto& [uuid, name] : volumes) {
      list.append(QJsonObject{{"uuid", uuid}, {"name", name}, {"mount", drive(name) + "/"}});
    }
    writeFile(QJsonDocument(QJsonObject{{"volumes", list}}).toJson());
  }

 private slots:
  void init() {
    // Removes the root folder as well; mkpath() then creates it again together with "drives".
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.filePath("drives"));
  }

  // Mounted while the folder exists; code-point order of the last
  // component, which differs from UTF-16 order above the BMP; file order
  // among equal names.
  void listsTheVolumesWhoseFolderExists() {
    const QString wide = QString::fromUtf8("\xef\xbd\x9e");        // U+FF5E
    const QString astral = QString::fromUtf8("\xf0\x9f\x98\x80");  // U+1F600
    for (const QString& name : {QString("b"), QString("a"), wide, astral})
      QDir().mkpath(drive(name));
    // In UTF-8 U+FF5E begins with EF and U+1F600 with F0, so wide comes first, while UTF-16 would
    // put the surrogate D83D before FF5E. The file lists them the other way round, so keeping file
    // order fails too.
    writeVolumes(
        {{"U-B", "b"}, {"U-ASTRAL", astral}, {"U-GONE", "gone"}, {"U-WIDE", wide}, {"U-A", "a"}});
    SimulatedVolumeMonitor monitor(file());
    QCOMPARE(listed(monitor.mountedVolumes()),
             (QStringList{"a=U-A", "b=U-B", wide + "=U-WIDE", astral + "=U-ASTRAL"}));
    QCOMPARE(monitor.uuid(drive("b")), std::optional<QString>("U-B"));
    // A path below a mount folder, existing or not, yields the UUID of the volume that holds it.
    QCOMPARE(monitor.uuid(drive("b") + "/Halvorn Backup/x"), std::optional<QString>("U-B"));
    QCOMPARE(monitor.uuid(drive("gone")), std::nullopt);
    QCOMPARE(monitor.uuid(dir.path()), std::nullopt);
  }

  void aFileThatCannotBeUsedListsNothing() {
    // The folder exists, so an empty list can only come from the file's content.
    QDir().mkpath(drive("a"));
    const QByteArray mount = QFile::encodeName(drive("a"));
    const QList<QByteArray> files{
        "not json",
        "{\"volumes\": {}}",
        "{\"state\": {}}",
        "{\"volumes\": [7]}",
        "{\"volumes\": [{\"uuid\": 7, \"mount\": \"" + mount + "\"}]}",
        "{\"volumes\": [{\"uuid\": \"U\", \"mount\": [\"" + mount + "\"]}]}",
        "{\"volumes\": [{\"uuid\": \"U\", \"mount\": \"drives/a\"}]}",
    };
    for (const QByteArray& bytes : files) {
      writeFile(bytes);
      QVERIFY2(SimulatedVolumeMonitor(file()).mountedVolumes().isEmpty(), bytes.constData());
    }
    QVERIFY(SimulatedVolumeMonitor(dir.filePath("missing.json")).mountedVolumes().isEmpty());
    QVERIFY(SimulatedVolumeMonitor(QString()).mountedVolumes().isEmpty());
    // A volume without a uuid is listed with none.
    writeFile("{\"volumes\": [{\"uuid\": null, \"mount\": \"" + mount + "\"}]}");
    SimulatedVolumeMonitor monitor(file());
    // A null UUID shows as an empty string in the list but as nullopt from uuid().
    QCOMPARE(listed(monitor.mountedVolumes()), QStringList{"a="});
    QCOMPARE(monitor.uuid(drive("a")), std::nullopt);
  }

  // A drive unplugged by renaming its folder away, plugged back, and a drive
  // added to the file are each noticed without anyone asking.
  void changesAreEmitted() {
    QDir().mkpath(drive("a"));
    QDir().mkpath(drive("b"));
    writeVolumes({{"U-A", "a"}, {"U-B", "b"}});
    SimulatedVolumeMonitor monitor(file());
    QStringList events;
    connect(&monitor, &VolumeMonitor::mounted, this,
            [&](const QString& p) { events << "+" + QFileInfo(p).fileName(); });
    connect(&monitor, &VolumeMonitor::unmounted, this,
            [&](const QString& p) { events << "-" + QFileInfo(p).fileName(); });

    QVERIFY(QDir().rename(drive("a"), drive("a-away")));
    // Runs the event loop until the lists match or five seconds pass. Waiting after each change
    // keeps two changes from merging, and comparing the whole list also catches stray events, such
    // as one for b.
    QTRY_COMPARE_WITH_TIMEOUT(events, QStringList{"-a"}, 5000);
    QVERIFY(QDir().rename(drive("a-away"), drive("a")));
    QTRY_COMPARE_WITH_TIMEOUT(events, (QStringList{"-a", "+a"}), 5000);
    QDir().mkpath(drive("c"));
    writeVolumes({{"U-A", "a"}, {"U-B", "b"}, {"U-C", "c"}});
    QTRY_COMPARE_WITH_TIMEOUT(events, (QStringList{"-a", "+a", "+c"}), 5000);
    // The folder of b stays, so losing the file entry alone must count as an unmount.
    writeVolumes({{"U-A", "a"}, {"U-C", "c"}});
    QTRY_COMPARE_WITH_TIMEOUT(events, (QStringList{"-a", "+a", "+c", "-b"}), 5000);
  }
};

QTEST_GUILESS_MAIN(SimulatedVolumeMonitorTest)
#include "simulated_volume_monitor_test.moc"
