// A tmpfs of its own mounted on a folder (a simulated drive, or a state
// folder), so that the free space the engine finds there is the test's to
// set, whatever the disk of the temporary folder holds: the engine warns when
// a drive is nearly full, which a nearly full disk would otherwise trip in a
// test that expects no warning, and a test of a full disk fills its own.
// Mounting needs root (CAP_SYS_ADMIN); where it cannot be done,
// the test that asked for it is skipped with the reason. The mount goes with
// the object, lazily, so that an engine still working there cannot keep it.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>
#include <cerrno>
#include <cstring>

class OwnDisk {
 public:
  OwnDisk() = default;
  OwnDisk(const OwnDisk&) = delete;
  OwnDisk& operator=(const OwnDisk&) = delete;
  ~OwnDisk() {
    if (!folder_.isEmpty()) ::umount2(folder_.constData(), MNT_DETACH);
  }

  // Mounts a tmpfs of `megabytes` on the existing folder `folder`; false,
  // with the current test skipped and the reason given, when it cannot be
  // mounted (the caller returns at once).
  bool mount(const QString& folder, int megabytes = 64) {
    const QByteArray path = folder.toLocal8Bit();
    const QByteArray options = "size=" + QByteArray::number(megabytes) + "m,mode=0755";
    if (::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) !=
        0) {
      const QByteArray reason = "the test needs a known free space, a tmpfs mounted on " + path +
                                ", and it cannot be mounted here (" + std::strerror(errno) +
                                "; mounting needs root)";
      QTest::qSkip(reason.constData(), __FILE__, __LINE__);
      return false;
    }
    folder_ = path;
    return true;
  }

  // Takes all the mounted disk's free room with a file "filler" in its
  // folder; false when that failed or left room.
  bool fill() const {
    struct statvfs fs {};
    if (folder_.isEmpty() || ::statvfs(folder_.constData(), &fs) != 0) return false;
    const int fd = ::open((folder_ + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const off_t room = off_t(fs.f_bavail) * off_t(fs.f_frsize);
    const int rc = room > 0 ? ::posix_fallocate(fd, 0, room) : 0;
    ::close(fd);
    return rc == 0 && ::statvfs(folder_.constData(), &fs) == 0 && fs.f_bavail == 0;
  }

 private:
  QByteArray folder_;
};
