#include "history_reader.h"

#include "clock_steps.h"
#include "state_files.h"

#include <QFile>
#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <utility>
#include <vector>

namespace {

// Coarser than any file system's time stamps (FAT keeps two seconds).
constexpr qint64 timeGranularityNs = 2'000'000'000;

// "<run id>.json": the name of a finished record.
bool isRecordName(const QByteArray& name) {
  return name.size() > 5 && name.endsWith(".json");
}

}  // namespace

HistoryReader::HistoryReader(std::function<qint64()> wallClockNs)
    : wallClockNs_(std::move(wallClockNs)) {}

// File times and the wall clock must be compared on the same clock.
qint64 HistoryReader::systemWallClockNs() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

QList<RunStatus> HistoryReader::newest(const QString& folder, int limit, const Written& written) {
  const std::optional<PosixFiles::Identity> stamp = PosixFiles::identity(folder);
  const bool unchanged =
      stamp && folderStamp_ && *stamp == *folderStamp_ && folder == folder_ &&
      std::max(stamp->modifiedNs, stamp->changedNs) < listedAtNs_ - timeGranularityNs;
  if (!unchanged && !list(folder, stamp)) return {};

  struct Found {
    const RunStatus* record;
    quint64 firstSeen;
  };
  std::vector<Found> records;
  records.reserve(order_.size());
  for (const QByteArray& name : order_) {
    const Entry& entry = *std::as_const(entries_).find(name);
    if (entry.record) records.push_back({&*entry.record, entry.firstSeen});
  }
  const auto end = [](const RunStatus* r) { return r->finished.value_or(r->started); };
  std::stable_sort(records.begin(), records.end(), [&](const Found& a, const Found& b) {
    if (a.firstSeen != b.firstSeen) return a.firstSeen > b.firstSeen;
    const bool aLast = written.last && a.record->runID == *written.last;
    const bool bLast = written.last && b.record->runID == *written.last;
    if (aLast != bLast) return aLast;
    const bool aAhead = aheadOfClock(end(a.record), written.now);
    const bool bAhead = aheadOfClock(end(b.record), written.now);
    if (aAhead != bAhead) return bAhead;
    return end(a.record) > end(b.record);
  });
  QList<RunStatus> result;
  const size_t count = std::min(records.size(), size_t(std::max(limit, 0)));
  result.reserve(qsizetype(count));
  for (size_t i = 0; i < count; ++i) result.append(*records[i].record);
  return result;
}

bool HistoryReader::list(const QString& folder, const std::optional<PosixFiles::Identity>& stamp) {
  folderStamp_.reset();
  order_.clear();
  const qint64 listedAt = wallClockNs_();

  DIR* dir = ::opendir(QFile::encodeName(folder).constData());
  if (!dir) {
    entries_.clear();
    return false;
  }
  const int dirFd = ::dirfd(dir);
  // Entries are updated in place: a refresh of an unchanged folder costs a
  // listing and a stat per file, nothing more.
  ++generation_;
  order_.reserve(size_t(entries_.size()));
  while (const dirent* e = ::readdir(dir)) {
    const QByteArray name(e->d_name);
    // Only finished records: the engine writes each one under a temporary
    // name ("<run id>.json.<random>.tmp") and renames it into place, so the
    // temporary document holds the same run until the rename.
    if (!isRecordName(name)) continue;
    struct stat st;
    if (::fstatat(dirFd, name.constData(), &st, 0) != 0) continue;
    const PosixFiles::Identity fileStamp = PosixFiles::identityOf(st);
    auto known = entries_.find(name);
    if (known == entries_.end() || !(known->stamp == fileStamp)) {
      // A record rewritten under its name keeps its place in the order.
      const quint64 firstSeen = known == entries_.end() ? generation_ : known->firstSeen;
      Entry entry{fileStamp, std::nullopt, 0, firstSeen};
      if (S_ISREG(st.st_mode)) {
        if (auto bytes = PosixFiles::readRegular(dirFd, name, maxRecordBytes))
          entry.record = RunStatus::decode(*bytes);
      }
      known = entries_.insert(name, std::move(entry));
    }
    known->generation = generation_;
    order_.push_back(name);
  }
  ::closedir(dir);
  entries_.removeIf([this](const auto& it) { return it.value().generation != generation_; });

  // The stamp taken before the listing: a change during it shows as a
  // different stamp next time.
  folder_ = folder;
  folderStamp_ = stamp;
  listedAtNs_ = listedAt;
  return true;
}
