#include "platform/linux_process_probe.h"

#include "platform/posix_files.h"

#include <QFile>
#include <QList>

#include <algorithm>

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <limits>
#include <unistd.h>

namespace {

constexpr qint64 largestProcFile = 1 << 20;

std::optional<qint64> number(const QByteArray& text) {
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

std::optional<qint64> startTicksOf(const QByteArray& statLine) {
  const qsizetype close = statLine.lastIndexOf(')');
  if (close < 0) return std::nullopt;
  // After the name come the fields from the 3rd (state) on.
  const QList<QByteArray> fields = statLine.mid(close + 1).simplified().split(' ');
  constexpr int startTimeIndex = 22 - 3;
  if (fields.size() <= startTimeIndex) return std::nullopt;
  return number(fields[startTimeIndex]);
}

std::optional<qint64> bootTimeOf(const QByteArray& procStat) {
  for (const QByteArray& line : procStat.split('\n')) {
    if (line.startsWith("btime ")) return number(line.mid(6).trimmed());
  }
  return std::nullopt;
}

QString programName(const QByteArray& path) {
  QByteArray name = path.mid(path.lastIndexOf('/') + 1);
  const QByteArray deleted(" (deleted)");
  if (name.endsWith(deleted)) name.chop(deleted.size());
  return QString::fromLocal8Bit(name);
}

LinuxProcessProbe::LinuxProcessProbe(QString root, QStringList enginePrograms)
    : root_(std::move(root)), enginePrograms_(std::move(enginePrograms)) {
  if (!root_.endsWith('/')) root_ += '/';
}

std::optional<qint64> LinuxProcessProbe::startTicks(qint64 pid) const {
  const auto stat =
      PosixFiles::readRegular(root_ + QStringLiteral("proc/%1/stat").arg(pid), largestProcFile);
  if (!stat) return std::nullopt;
  return startTicksOf(*stat);
}

std::optional<double> LinuxProcessProbe::startTime(qint64 pid) const {
  const std::optional<qint64> ticks = startTicks(pid);
  const auto boot = PosixFiles::readRegular(root_ + QStringLiteral("proc/stat"), largestProcFile);
  if (!ticks || !boot) return std::nullopt;
  // The kernel reports the boot time as the wall clock now less the time
  // since boot, so a step of the wall clock moves it, and this result.
  const std::optional<qint64> bootTime = bootTimeOf(*boot);
  const long perSecond = ::sysconf(_SC_CLK_TCK);
  if (!bootTime || perSecond <= 0) return std::nullopt;
  return double(*bootTime) + double(*ticks) / double(perSecond);
}

std::optional<bool> LinuxProcessProbe::runsEngine(qint64 pid) const {
  const QByteArray exe = QFile::encodeName(root_ + QStringLiteral("proc/%1/exe").arg(pid));
  char target[PATH_MAX];
  const ssize_t length = ::readlink(exe.constData(), target, sizeof target);
  if (length >= 0) return enginePrograms_.contains(programName(QByteArray(target, length)));
  if (errno == ENOENT) return false;
  // The link of another user's process is not ours to read; the command
  // line is anyone's.
  const auto line =
      PosixFiles::readRegular(root_ + QStringLiteral("proc/%1/cmdline").arg(pid), largestProcFile);
  if (!line || line->isEmpty()) return std::nullopt;
  return enginePrograms_.contains(programName(line->left(line->indexOf('\0'))));
}

bool LinuxProcessProbe::alive(qint64 pid, double started, double written) const {
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return false;
  // It exists (or is another user's). A start that cannot be read (a /proc
  // that hides other users' processes) leaves it alive.
  const std::optional<qint64> ticks = startTicks(pid);
  if (!ticks) return true;
  // Already taken for this record's writer: the same process exactly when
  // it started at the same tick, whatever the wall clock did since.
  if (writer_ && writer_->pid == pid && writer_->started == started)
    return writer_->ticks == *ticks;
  // First sight: only the engine writes run records, so another program is
  // a later process that reuses the pid, whatever the clocks say.
  if (runsEngine(pid) == false) return false;
  // An engine is the writer unless it began after the record was last
  // written, which only a later engine reusing the pid can.
  const std::optional<double> start = startTime(pid);
  const double bound = std::isfinite(written) ? std::max(written, started) : started;
  if (start && std::isfinite(bound) && *start > bound + tolerance) return false;
  writer_ = Writer{pid, started, *ticks};
  return true;
}
