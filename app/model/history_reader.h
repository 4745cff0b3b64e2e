// The newest run records of the state folder's "history": every finished
// record ("<run id>.json"; never the engine's temporary documents) is read
// and decoded strictly, the unreadable and undecodable ones skipped, and the
// records sorted newest start first with a stable sort over the listing's
// order. Decoded records are kept between calls, so a file is read again
// only when its identity, size or times changed.
//
// The folder itself is listed again only when its own identity or times
// changed, or changed less than two seconds before the last listing began
// (so a change within the file system's time granularity is not missed).
// The engine replaces history files by rename, which always changes the
// folder; a file rewritten in place, with the folder untouched for longer
// than that, is seen at the folder's next change.
#pragma once

#include "platform/posix_files.h"
#include "run_status.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class HistoryReader {
 public:
  // `wallClockNs` tells the time on the clock the file system stamps files
  // with, in nanoseconds since 1970.
  explicit HistoryReader(std::function<qint64()> wallClockNs = systemWallClockNs);
  static qint64 systemWallClockNs();

  // The newest `limit` records of `folder`; empty when it cannot be listed.
  QList<RunStatus> newest(const QString& folder, int limit);

 private:
  struct Entry {
    PosixFiles::Identity stamp;
    std::optional<RunStatus> record;  // nothing: not readable or not a record
    quint64 generation = 0;           // the last listing that held it
  };
  std::function<qint64()> wallClockNs_;
  QHash<QByteArray, Entry> entries_;
  quint64 generation_ = 0;

  // The last answer and what it was made from.
  QString folder_;
  int limit_ = -1;
  std::optional<PosixFiles::Identity> folderStamp_;
  qint64 listedAtNs_ = 0;  // wall clock when that listing began
  QList<RunStatus> result_;
};
