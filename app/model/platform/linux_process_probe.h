// Process liveness on Linux: signal 0 for existence, the program the process
// runs (/proc/<pid>/exe, else its command line) to tell the engine from any
// other process, and the process's start time (/proc/<pid>/stat, in clock
// ticks after the boot time of /proc/stat) to tell the recorded writer from a
// later engine that reuses its pid.
#pragma once

#include "platform/process_probe.h"

#include <QString>
#include <QStringList>
#include <optional>

class LinuxProcessProbe : public ProcessProbe {
 public:
  // root: where proc/ is read ("/" on the host); enginePrograms: the names
  // of the programs that write run records.
  explicit LinuxProcessProbe(QString root = QStringLiteral("/"),
                             QStringList enginePrograms = {engineProgram});

  bool alive(qint64 pid, double started, double written) const override;

  // When the process started, in seconds since 1970; absent when its
  // /proc entry cannot be read.
  std::optional<double> startTime(qint64 pid) const;
  // When the process started, in clock ticks after boot: a clock that only
  // counts up, so no step of the wall clock changes it.
  std::optional<qint64> startTicks(qint64 pid) const;
  // Whether the process runs this system's engine, a program named as one
  // of `enginePrograms`: the file it runs when that link can be read; else, as
  // for another user's process, the first word of its command line; nothing
  // when neither can be read. A process that runs no file (a kernel thread,
  // a zombie) runs no engine.
  std::optional<bool> runsEngine(qint64 pid) const;

  static inline const QString engineProgram = QStringLiteral("halvorn-engine");
  // The simulated engine under its own name: the simulated app runs it as
  // "halvorn-engine" from its resources, and the demo runs it by this name
  // beside the app.
  static inline const QString simulatedEngineProgram = QStringLiteral("halvorn-engine-sim");

  // How much later than the record's time a process may seem to have
  // started and still be its writer: the boot time is whole seconds.
  static constexpr double tolerance = 5.0;

 private:
  QString root_;
  QStringList enginePrograms_;
  // The process last taken for a record's writer: the record's pid and
  // start, and the process's start in ticks after boot.
  struct Writer {
    qint64 pid = 0;
    double started = 0;
    qint64 ticks = 0;
  };
  mutable std::optional<Writer> writer_;
};

// The start time field of a /proc/<pid>/stat line (the 22nd, counted after
// the command name in parentheses, which may itself hold blanks and ")").
std::optional<qint64> startTicksOf(const QByteArray& statLine);
// The "btime" line of /proc/stat.
std::optional<qint64> bootTimeOf(const QByteArray& procStat);
// The file name a program path ends in, without the " (deleted)" that
// /proc/<pid>/exe adds once the program file was replaced.
QString programName(const QByteArray& path);
