#include "state_files.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

FileStamp stampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size,
          qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
          qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

std::optional<QByteArray> readRegularFile(int dirFd, const QByteArray& name, qint64 maxBytes) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<QByteArray> content;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes) {
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size) + 1);
    qsizetype got = 0;
    bool failed = false;
    // Reads up to the end; a file that grew past the limit meanwhile is refused.
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed = true;
      if (n <= 0) break;
      got += n;
      if (got == bytes.size() && got <= maxBytes) bytes.resize(qMin<qsizetype>(got * 2, maxBytes + 1));
    }
    if (!failed && got <= maxBytes) {
      bytes.truncate(got);
      content = std::move(bytes);
    }
  }
  ::close(fd);
  return content;
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes) {
  return readRegularFile(AT_FDCWD, QFile::encodeName(path), maxBytes);
}

bool isPlainFileName(const QString& name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) &&
         name != QLatin1String(".") && name != QLatin1String("..");
}
