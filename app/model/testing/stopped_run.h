// Engines that stop themselves (SIGSTOP) at a step of the simulated engine
// (HALVORN_SIM_STOP_AT), so that "status.json" says "running" and the engine
// is alive for as long as the test needs a running run, and that are let go
// on and waited for on every path out of a test, so that a check that fails
// never leaves a stopped engine behind:
// - `StoppedRun` is a long action the test starts itself through the
//   engine's command line (before publishing, unless told otherwise); its
//   destructor lets it go on and waits for its end.
// - `StoppedEngines` guards the engines the test starts through the model or
//   the app: when it goes, every engine below this process that is stopped,
//   or stops itself later, is let go on, and each is waited for until it has
//   ended.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QTest>

// The state letter of process `pid` in /proc ('T' stopped, 'Z' ended but not
// reaped yet); 0 when there is no such process.
inline char processState(qint64 pid) {
  QFile stat(QString("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  return close > 0 && close + 2 < line.size() ? line.at(close + 2) : 0;
}

// Waits until process `pid` has ended (or is a zombie), letting it go on
// whenever it is stopped, even if it stops only later; false when it still
// runs after two minutes.
inline bool letGoAndAwait(qint64 pid) {
  return QTest::qWaitFor(
      [pid] {
        const char state = processState(pid);
        if (state == 'T') ::kill(pid_t(pid), SIGCONT);
        return state == 0 || state == 'Z';
      },
      120000);
}

class StoppedRun {
 public:
  // `fixture` has the simulated app's `resources` folder and the
  // `engineArguments` of an action (ModelFixture). `program`: the engine to
  // run, by default the one in the app's resources.
  template <typename Fixture>
  explicit StoppedRun(const Fixture& fixture, const QString& action = "run",
                      const QString& step = "pending", const QString& program = QString()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVORN_SIM_STOP_AT", step);
    process_.setProcessEnvironment(env);
    process_.start(program.isEmpty() ? fixture.resources + "/halvorn-engine" : program,
                   fixture.engineArguments({action}));
    process_.waitForStarted();
  }
  StoppedRun(const StoppedRun&) = delete;
  StoppedRun& operator=(const StoppedRun&) = delete;
  ~StoppedRun() { finish(); }
  // True once the engine has stopped itself.
  bool stopped() const { return processState(process_.processId()) == 'T'; }
  qint64 pid() const { return process_.processId(); }
  // Lets the engine go on and waits for its end; its exit status (128 and
  // the signal for a signal death), -1 when it never started.
  int finish() {
    if (process_.state() == QProcess::NotRunning) return exitStatus();
    letGoAndAwait(process_.processId());
    process_.waitForFinished(120000);
    return exitStatus();
  }
  // Ends the engine at once, as a crash would.
  void kill() {
    ::kill(pid_t(process_.processId()), SIGKILL);
    process_.waitForFinished(120000);
  }

 private:
  int exitStatus() const {
    if (process_.error() == QProcess::FailedToStart) return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode()
                                                         : 128 + process_.exitCode();
  }
  QProcess process_;
};

class StoppedEngines {
 public:
  StoppedEngines() = default;
  StoppedEngines(const StoppedEngines&) = delete;
  StoppedEngines& operator=(const StoppedEngines&) = delete;
  ~StoppedEngines() { finish(); }

  // Lets every engine below this process go on and waits until each has
  // ended; false when one still runs after two minutes. The event loop runs
  // meanwhile, so the QProcess that started an engine sees its end.
  static bool finish() {
    bool ended = true;
    for (const qint64 pid : engines()) ended = letGoAndAwait(pid) && ended;
    return ended;
  }

  // Waits, two minutes at most, until no engine whose command line names
  // `folder` runs: a run's background remover lives in a session of its own,
  // no longer below this process, and may still be clearing the state folder
  // when the test ends.
  static bool awaitNaming(const QString& folder) {
    const QByteArray name = QFile::encodeName(folder);
    return QTest::qWaitFor(
        [&] {
          for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm("/proc/" + entry + "/comm"), line("/proc/" + entry + "/cmdline");
            if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("halvorn-engine"))
              continue;
            if (line.open(QIODevice::ReadOnly) && line.readAll().contains(name)) return false;
          }
          return true;
        },
        120000);
  }

 private:
  // The processes of the engine's program below this process, the app's
  // engines included.
  static QList<qint64> engines() {
    QHash<qint64, qint64> parents;
    QHash<qint64, QByteArray> names;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile stat("/proc/" + entry + "/stat");
      if (!stat.open(QIODevice::ReadOnly)) continue;
      const QByteArray line = stat.readAll();
      const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
      if (open < 0 || close < open) continue;
      // After the command name: the state, then the parent's pid.
      const QList<QByteArray> fields = line.mid(close + 2).split(' ');
      if (fields.size() < 2) continue;
      parents.insert(entry.toLongLong(), fields[1].toLongLong());
      names.insert(entry.toLongLong(), line.mid(open + 1, close - open - 1));
    }
    const qint64 self = ::getpid();
    QList<qint64> found;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
      if (!it.value().startsWith("halvorn-engine")) continue;
      for (qint64 up = parents.value(it.key()); up > 1; up = parents.value(up))
        if (up == self) {
          found << it.key();
          break;
        }
    }
    return found;
  }
};
