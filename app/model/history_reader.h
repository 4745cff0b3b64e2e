// The newest run records of the state folder's "history": every entry is read
// and decoded strictly, the unreadable and undecodable ones skipped, and the
// records sorted newest start first with a stable sort over the listing's
// order. Decoded records are kept between calls, so a file is read again
// only when its identity, size or times changed; the result is the same as
// reading everything afresh.
#pragma once

#include "run_status.h"
#include "state_files.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class HistoryReader {
 public:
  // The newest `limit` records of `folder`; empty when it cannot be listed.
  QList<RunStatus> newest(const QString& folder, int limit);

 private:
  struct Entry {
    FileStamp stamp;
    std::optional<RunStatus> record;  // nothing: not readable or not a record
    quint64 generation = 0;           // the last listing that held it
  };
  QHash<QByteArray, Entry> entries_;
  quint64 generation_ = 0;
};
