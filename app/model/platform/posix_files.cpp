#include "platform/posix_files.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PosixFiles {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool writeAll(int fd, const QByteArray& bytes) {
  qint64 done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

bool syncFolder(const QByteArray& folder) {
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace

std::optional<Identity> identity(const QString& path) {
  struct stat facts;
  if (::stat(native(path).constData(), &facts) != 0) return std::nullopt;
  return Identity{qint64(facts.st_dev), qint64(facts.st_ino), qint64(facts.st_size),
                  qint64(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec};
}

std::optional<QByteArray> readRegular(const QString& path, qint64 limit) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat facts;
  std::optional<QByteArray> bytes;
  if (::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_size <= limit) {
    QByteArray read;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || read.size() + n > limit) break;
      if (n == 0) {
        bytes = std::move(read);
        break;
      }
      read.append(buffer, n);
    }
  }
  ::close(fd);
  return bytes;
}

bool writeAtomically(const QString& path, const QByteArray& bytes, int mode) {
  const QByteArray target = native(path);
  const QByteArray folder = native(QFileInfo(path).absolutePath());
  if (::mkdir(folder.constData(), 0700) != 0 && errno == ENOENT) {
    if (QFileInfo(path).absoluteDir().mkpath(QStringLiteral("."))) ::chmod(folder.constData(), 0700);
  }
  QByteArray temporary = folder + "/." + native(QFileInfo(path).fileName()) + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool written = ::fchmod(fd, mode_t(mode)) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.constData(), target.constData()) != 0) {
    ::unlink(temporary.constData());
    return false;
  }
  return syncFolder(folder);
}

bool append(const QString& path, const QByteArray& bytes) {
  const int fd = ::open(native(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  const bool written = writeAll(fd, bytes);
  ::close(fd);
  return written;
}

bool moveAside(const QString& path, const QString& target) {
  const QByteArray from = native(path);
  for (int attempt = 1; attempt < 100; ++attempt) {
    const QString name = attempt == 1 ? target : target + QStringLiteral("-%1").arg(attempt);
    // A hard link never replaces an existing name; the old name goes after.
    if (::link(from.constData(), native(name).constData()) == 0) {
      return ::unlink(from.constData()) == 0;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace PosixFiles
