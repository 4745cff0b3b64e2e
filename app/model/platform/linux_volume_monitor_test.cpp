#include "platform/linux_volume_monitor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

const QString uuidB = QStringLiteral("0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01");

bool run(const QString& program, const QStringList& arguments, QString* output = nullptr) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) return false;
  if (output)
    *output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// An ext4 image with the given UUID; false when it cannot be made (mkfs.ext4 missing).
bool makeExt4(const QString& image, const QString& uuid) {
  QDir().mkpath(QFileInfo(image).path());
  QFile file(image);
  if (!file.open(QIODevice::WriteOnly) || !file.resize(4 << 20)) return false;
  file.close();
  return run("/sbin/mkfs.ext4", {"-q", "-F", "-U", uuid.toLower(), image});
}

// A host under a folder: its mount table and block devices.
struct Host {
  QTemporaryDir dir;
  QString path(const QString& relative) const { return dir.filePath(relative); }
  void write(const QString& relative, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path(relative)).path());
    QFile file(path(relative));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  void link(const QString& relative, const QString& target) {
    QDir().mkpath(QFileInfo(path(relative)).path());
    QFile::remove(path(relative));
    QVERIFY(QFile::link(target, path(relative)));
  }
  // A block device "name" with the number "major:minor" on a USB disk.
  void device(const QString& name, const QString& number) {
    const QString folder = "sys/devices/pci0000:00/usb2/2-1/block/" + name;
    write(folder + "/dev", number.toLatin1() + "\n");
    link("sys/class/block/" + name, "../../" + folder.mid(4));
    link("sys/dev/block/" + number, "../../" + folder.mid(4));
  }
  void mounts(const QByteArray& table) { write("proc/self/mountinfo", table); }
};

QStringList paths(const QList<MountedVolume>& volumes) {
  QStringList found;
  for (const auto& v : volumes) found << v.path + "=" + v.uuid;
  return found;
}

}  // namespace

class LinuxVolumeMonitorTest : public QObject {
  Q_OBJECT

 private slots:
  void theMountTableIsDecoded() {
    const QList<MountRecord> mounts = MountTable::parse(
        "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
        "37 35 8:17 / /media/me/My\\040Drive\\134x rw shared:5 master:2 - ext4 /dev/sdb1 rw\n"
        "38 35 0:5 / relative rw - tmpfs tmpfs rw\n"
        "too short - line\n"
        "\n"
        "39 35 0:6 / /run rw - tmpfs tmp\\011fs rw\n");
    QCOMPARE(mounts.size(), 3);
    QCOMPARE(mounts[0], (MountRecord{"36", "98:0", "/mnt1", "/mnt2", "ext3", "/dev/root"}));
    QCOMPARE(mounts[1].mountPoint, QStringLiteral("/media/me/My Drive\\x"));
    QCOMPARE(mounts[1].device, QByteArray("8:17"));
    QCOMPARE(mounts[2].source, QStringLiteral("tmp\tfs"));
  }

  // The listed volumes and their UUIDs, from a fixture host: the UUID read
  // from the file system itself (upper-cased), else from the device
  // manager's links; memory file systems, mounts of a subfolder and mounts
  // covered by a later one are not volumes.
  void volumesOfAFixtureHost() {
    Host host;
    host.device("sdb1", "8:17");
    host.device("sdc1", "8:33");
    host.device("dm-0", "254:0");
    host.device("sdd1", "8:49");
    host.device("sda2", "8:2");
    if (!makeExt4(host.path("dev/sdb1"), uuidB)) QSKIP("mkfs.ext4 is not installed");
    host.link("dev/disk/by-uuid/ABCD-12EF", "../../sdc1");
    host.link("dev/disk/by-uuid/4f1e\\x2d9c3a", "../../dm-0");
    host.link("dev/mapper/luks-1", "../dm-0");
    host.mounts(
        "20 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "21 20 0:30 / /tmp rw - tmpfs tmpfs rw\n"
        "22 20 8:17 / /media/me/Zeta rw - ext4 /dev/sdb1 rw\n"
        "23 20 8:33 / /mnt/alpha rw - vfat /dev/sdc1 rw\n"
        "24 20 0:45 / /run/media/me/Beta rw - btrfs /dev/mapper/luks-1 rw\n"
        "25 20 8:17 /sub /srv/bound rw - ext4 /dev/sdb1 rw\n"
        "26 20 8:49 / /media/me/Hidden rw - ext4 /dev/sdd1 rw\n"
        "27 20 0:31 / /media/me/Hidden rw - tmpfs tmpfs rw\n"
        "28 20 0:46 / /media/me/Fake rw - fuse.sshfs /dev/sdb1 rw\n");
    LinuxVolumeMonitor monitor(host.dir.path());
    // "/" has no node to read and no link: it has no UUID.
    QCOMPARE(paths(monitor.mountedVolumes()),
             (QStringList{"/=", "/run/media/me/Beta=4F1E-9C3A", "/media/me/Zeta=" + uuidB,
                          "/mnt/alpha=ABCD-12EF"}));
    QCOMPARE(monitor.uuid("/media/me/Zeta"), std::optional<QString>(uuidB));
    QCOMPARE(monitor.uuid("/media/me/Zeta/Halvorn Backup"), std::optional<QString>(uuidB));
    QCOMPARE(monitor.uuid("/media/me/Hidden"), std::nullopt);
    QCOMPARE(monitor.uuid("/media/me/Fake"), std::nullopt);
    QCOMPARE(LinuxVolumeMonitor(host.path("missing")).mountedVolumes(), QList<MountedVolume>{});
  }

  // A rescan reports what went away, then what came; a mount replaced at
  // the same point (a new mount id) is both.
  void rescanEmitsTheDifference() {
    Host host;
    for (auto [name, number] : {std::pair{"sdb1", "8:17"}, {"sdc1", "8:33"}, {"sdd1", "8:49"}}) {
      host.device(name, number);
    }
    host.mounts(
        "22 1 8:17 / /media/me/A rw - ext4 /dev/sdb1 rw\n"
        "23 1 8:33 / /media/me/B rw - ext4 /dev/sdc1 rw\n");
    LinuxVolumeMonitor monitor(host.dir.path());
    QStringList events;
    connect(&monitor, &VolumeMonitor::mounted, this, [&](const QString& p) { events << "+" + p; });
    connect(&monitor, &VolumeMonitor::unmounted, this,
            [&](const QString& p) { events << "-" + p; });
    monitor.rescan();
    QVERIFY(events.isEmpty());
    host.mounts(
        "24 1 8:17 / /media/me/A rw - ext4 /dev/sdb1 rw\n"
        "25 1 8:49 / /media/me/C rw - ext4 /dev/sdd1 rw\n");
    monitor.rescan();
    QCOMPARE(events, (QStringList{"-/media/me/A", "-/media/me/B", "+/media/me/A", "+/media/me/C"}));
  }

  // The real host: a loop-mounted ext4 image shows up through the kernel's
  // notification with its UUID, and goes away again.
  void aRealMountIsNoticed() {
    if (::geteuid() != 0) QSKIP("mounting a loop device needs the administrator");
    QTemporaryDir dir;
    const QString image = dir.filePath("image.ext4"), folder = dir.filePath("mnt");
    if (!makeExt4(image, uuidB)) QSKIP("mkfs.ext4 is not installed");
    QDir().mkpath(folder);
    LinuxVolumeMonitor monitor;
    QSignalSpy mounted(&monitor, &VolumeMonitor::mounted);
    QSignalSpy unmounted(&monitor, &VolumeMonitor::unmounted);
    QString output;
    if (!run("/bin/mount", {"-o", "loop", "--", image, folder}, &output)) {
      QSKIP(qPrintable("loop devices are unavailable: " + output));
    }
    // Other mounts on the host may come and go meanwhile: look for this one.
    const auto named = [&](const QSignalSpy& spy) {
      return std::any_of(spy.begin(), spy.end(),
                         [&](const QList<QVariant>& e) { return e.first().toString() == folder; });
    };
    (void)QTest::qWaitFor([&] { return named(mounted); }, 10000);
    const QList<MountedVolume> volumes = monitor.mountedVolumes();
    const std::optional<QString> uuid = monitor.uuid(folder);
    QVERIFY(run("/bin/umount", {"--", folder}));
    QVERIFY(named(mounted));
    QCOMPARE(uuid, std::optional<QString>(uuidB));
    QVERIFY(volumes.contains(MountedVolume{folder, uuidB}));
    (void)QTest::qWaitFor([&] { return named(unmounted); }, 10000);
    QVERIFY(named(unmounted));
  }
};

QTEST_GUILESS_MAIN(LinuxVolumeMonitorTest)
#include "linux_volume_monitor_test.moc"
