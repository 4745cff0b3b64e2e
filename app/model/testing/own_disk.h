// A tmpfs of its own mounted on a folder (a simulated drive), so that the
// free space the engine finds there is the test's to set, whatever the disk
// of the temporary folder holds: the engine warns when a drive is nearly
// full, which a nearly full disk would otherwise trip in a test that expects
// no warning. Mounting needs root (CAP_SYS_ADMIN); where it cannot be done,
// the test that asked for it is skipped with the reason. The mount goes with
// the object, lazily, so that an engine still working there cannot keep it.
#pragma once

#include <sys/mount.h>

#include <QByteArray>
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
      const QByteArray reason =
          "the test needs a drive of a known free space, a tmpfs mounted on " + path +
          ", and it cannot be mounted here (" + std::strerror(errno) + "; mounting needs root)";
      QTest::qSkip(reason.constData(), __FILE__, __LINE__);
      return false;
    }
    folder_ = path;
    return true;
  }

 private:
  QByteArray folder_;
};
