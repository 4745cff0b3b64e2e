#include "event_log_tail.h"

#include <QFile>
#include <QStringDecoder>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::optional<QList<LogEvent>> readTail(int fd) {
  // The length by seeking to the end; when that fails, from the start.
  const off_t length = ::lseek(fd, 0, SEEK_END);
  const off_t offset = length < eventLogTailBytes ? 0 : length - eventLogTailBytes;
  // Reads to the end, but no further than a tail's worth beyond the length
  // seen, so a log that grows meanwhile cannot make the read unbounded.
  const qint64 limit = qMax<qint64>(length - offset, 0) + eventLogTailBytes;
  QByteArray bytes;
  bytes.resize(qsizetype(limit));
  qsizetype got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), offset + got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += n;
  }
  bytes.truncate(got);
  if (bytes.isEmpty()) return std::nullopt;

  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(bytes);
  if (utf8.hasError()) return std::nullopt;
  (void)text;

  QList<LogEvent> events;
  for (const QByteArray& line : bytes.split('\n')) {
    if (line.isEmpty()) continue;
    if (auto event = LogEvent::fromLine(line)) events.append(*event);
  }
  return events;
}

}  // namespace

std::optional<QList<LogEvent>> EventLogTail::read(const QString& path) {
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::optional<QList<LogEvent>> result;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const PosixFiles::Identity stamp = PosixFiles::identityOf(st);
    if (valid_ && path_ == path && stamp_ == stamp) {
      result = last_;
    } else {
      result = readTail(fd);
      path_ = path;
      stamp_ = stamp;
      last_ = result;
      valid_ = true;
    }
  }
  ::close(fd);
  return result;
}
