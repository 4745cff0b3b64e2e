#include "platform/linux_process_probe.h"

#include "platform/posix_files.h"

#include <QList>

#include <cerrno>
#include <cmath>
#include <limits>
#include <csignal>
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

LinuxProcessProbe::LinuxProcessProbe(QString root) : root_(std::move(root)) {
  if (!root_.endsWith('/')) root_ += '/';
}

std::optional<double> LinuxProcessProbe::startTime(qint64 pid) const {
  const auto stat = PosixFiles::readRegular(root_ + QStringLiteral("proc/%1/stat").arg(pid),
                                            largestProcFile);
  const auto boot = PosixFiles::readRegular(root_ + QStringLiteral("proc/stat"), largestProcFile);
  if (!stat || !boot) return std::nullopt;
  const std::optional<qint64> ticks = startTicksOf(*stat);
  const std::optional<qint64> bootTime = bootTimeOf(*boot);
  const long perSecond = ::sysconf(_SC_CLK_TCK);
  if (!ticks || !bootTime || perSecond <= 0) return std::nullopt;
  return double(*bootTime) + double(*ticks) / double(perSecond);
}

bool LinuxProcessProbe::alive(qint64 pid, double started) const {
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return false;
  // It exists (or is another user's): it is the writer unless it began later.
  // A start time that cannot be read (a /proc that hides other users'
  // processes) leaves it alive.
  const std::optional<double> start = startTime(pid);
  if (start && std::isfinite(started) && *start > started + tolerance) return false;
  return true;
}
