// The events of a run's event log, read from at most its last 64,000 bytes.
// The tail must be valid UTF-8 as a whole: a cut that falls inside a
// multi-byte character gives nothing, and the caller keeps what it had. The
// first line of a cut tail yields no event and is skipped like any other line
// that is not an event. The last result is kept for the file as it was, so an
// unchanged log is not read again.
#pragma once

#include "log_event.h"
#include "platform/posix_files.h"

#include <QList>
#include <QString>
#include <optional>

inline constexpr qint64 eventLogTailBytes = 64'000;

class EventLogTail {
 public:
  // The events of the log at `path`, oldest first; nothing when the file
  // cannot be opened or read, is not a regular file, gives no bytes after the
  // offset, or the tail is not valid UTF-8.
  std::optional<QList<LogEvent>> read(const QString& path);

 private:
  QString path_;
  PosixFiles::Identity stamp_;
  std::optional<QList<LogEvent>> last_;
  bool valid_ = false;  // path_, stamp_ and last_ describe a read
};
