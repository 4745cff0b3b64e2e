// The newest run records of the state folder's "history": every finished
// record ("<run id>.json"; never the engine's temporary documents) is read
// and decoded strictly, the unreadable and undecodable ones skipped, and the
// records put newest first: the one that ended last. Decoded records are
// kept between calls, so a file is read again only when its identity, size
// or times changed.
//
// The records' times come from the wall clock of their day, which can have
// been stepped since; the order they were written in is what tells, as far
// as it is known: records that appeared in a later listing than others were
// written after them; among those of one listing, the engine's last written
// record ("status.json"'s, when it has ended) comes first; then the records
// whose end is not ahead of the clock now, by their end (finish, else start),
// before those written while the clock ran ahead (it has been set back
// since, so their times say nothing of their place); the listing's order
// last (a stable sort).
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
#include <vector>

class HistoryReader {
 public:
  // `wallClockNs` tells the time on the clock the file system stamps files
  // with, in nanoseconds since 1970.
  explicit HistoryReader(std::function<qint64()> wallClockNs = systemWallClockNs);
  static qint64 systemWallClockNs();

  // What orders the records beyond their own times.
  struct Written {
    double now = 0;               // the wall clock now, seconds since 1970
    std::optional<QString> last;  // the run id of the last record written
  };

  // The newest `limit` records of `folder`; empty when it cannot be listed.
  QList<RunStatus> newest(const QString& folder, int limit, const Written& written);
  QList<RunStatus> newest(const QString& folder, int limit) {
    return newest(folder, limit, Written{double(wallClockNs_()) / 1e9, std::nullopt});
  }

 private:
  struct Entry {
    PosixFiles::Identity stamp;
    std::optional<RunStatus> record;  // nothing: not readable or not a record
    quint64 generation = 0;           // the last listing that held it
    quint64 firstSeen = 0;            // the first listing that held it
  };
  // Lists the folder again; false when it cannot be listed.
  bool list(const QString& folder, const std::optional<PosixFiles::Identity>& stamp);

  std::function<qint64()> wallClockNs_;
  QHash<QByteArray, Entry> entries_;
  quint64 generation_ = 0;

  // The last answer and what it was made from.
  QString folder_;
  std::optional<PosixFiles::Identity> folderStamp_;
  qint64 listedAtNs_ = 0;          // wall clock when that listing began
  std::vector<QByteArray> order_;  // the names that listing held, in its order
};
