/*
 * Reads, replaces, appends to and renames files through direct POSIX calls, reporting failure as
 * false or an absent value. Both ways of reading meet in one routine that checks the opened
 * descriptor and hands it to readToEnd. Replacing a file keeps a fixed order: temporary file,
 * contents, flush, rename, folder flush. No state is kept between calls, and a function that opens
 * a descriptor closes it before returning.
 */
#include "platform/posix_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PosixFiles {

namespace {

QByteArray native(const QString& path) {
  return QFile::encodeName(path);
}

bool writeAll(int fd, const QByteArray& bytes) {
  qint64 done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    // A short write just moves the offset: if 6 of 10 bytes are taken, the next call offers the
    // last 4. A result of 0 counts as failure, since retrying it could loop forever.
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// The rest of the open file `fd`, which stat found `expected` bytes long;
// absent on a read error or when it holds more than `limit` bytes (it grew
// meanwhile, or stat cannot tell its length, as in /proc).
std::optional<QByteArray> readToEnd(int fd, qint64 expected, qint64 limit) {
  QByteArray bytes;
  // The spare byte lets a file of the expected length reach end of file without growing the
  // buffer.
  bytes.resize(qsizetype(expected) + 1);
  qsizetype got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += n;
    // Growth stops at limit + 1 bytes, enough to prove the file too long. With expected 0 and
    // limit 8, the buffer goes from 1 to 9 bytes, and a ninth byte read means refusal.
    if (got == bytes.size() && got <= limit)
      bytes.resize(qMin<qsizetype>(qMax<qsizetype>(got * 2, 65536), limit + 1));
  }
  if (got > limit) return std::nullopt;
  bytes.truncate(got);
  return bytes;
}

bool syncFolder(const QByteArray& folder) {
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace

Identity identityOf(const struct stat& facts) {
  return {qint64(facts.st_dev), qint64(facts.st_ino), qint64(facts.st_size),
          qint64(facts.st_mtim.tv_sec) * 1'000'000'000 + facts.st_mtim.tv_nsec,
          qint64(facts.st_ctim.tv_sec) * 1'000'000'000 + facts.st_ctim.tv_nsec};
}

std::optional<Identity> identity(const QString& path) {
  struct stat facts;
  if (::stat(native(path).constData(), &facts) != 0) return std::nullopt;
  return identityOf(facts);
}

std::optional<QByteArray> readRegular(const QString& path, qint64 limit) {
  return readRegular(AT_FDCWD, native(path), limit);
}

std::optional<QByteArray> readRegular(int folderFd, const QByteArray& name, qint64 limit) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat facts;
  std::optional<QByteArray> bytes;
  // The check uses the open descriptor, so it describes the very file that is read even if the
  // name is replaced meanwhile.
  if (::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_size <= limit)
    bytes = readToEnd(fd, facts.st_size, limit);
  ::close(fd);
  return bytes;
}

bool writeAtomically(const QString& path, const QByteArray& bytes, int mode) {
  const QByteArray target = native(path);
  const QByteArray folder = native(QFileInfo(path).absolutePath());
  // An existing folder fails with another errno and keeps its mode. ENOENT means a parent is
  // missing too; mkpath then creates the chain, and only the last folder is set to 0700.
  if (::mkdir(folder.constData(), 0700) != 0 && errno == ENOENT) {
    if (QFileInfo(path).absoluteDir().mkpath(QStringLiteral(".")))
      ::chmod(folder.constData(), 0700);
  }
  // The temporary file sits in the target's folder because rename cannot cross file systems.
  QByteArray temporary = folder + "/." + native(QFileInfo(path).fileName()) + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // fchmod sets the exact mode, which the umask does not alter. The flush must precede the rename,
  // or a crash could leave the name pointing at incomplete contents.
  bool written = ::fchmod(fd, mode_t(mode)) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
  // close comes first in the expression so that it also runs after a failed write.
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
  // Tries the plain name, then "-2" up to "-99"; an error other than a taken name ends the search
  // at once.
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
