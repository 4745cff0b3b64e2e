// A backup (or another long action) started through the engine's command
// line that stops itself (SIGSTOP) at a step of the simulated engine (before
// publishing, unless told otherwise), so that "status.json" says "running"
// and its engine is alive for as long as the test needs a running run. The
// destructor lets it go on and waits for its end.
#pragma once

#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QTest>

#include "model_fixture.h"

class StoppedRun {
 public:
  // `program`: the engine to run, by default the one in the app's resources.
  explicit StoppedRun(const ModelFixture& f, const QString& action = "run",
                      const QString& step = "pending", const QString& program = QString()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVORN_SIM_STOP_AT", step);
    process_.setProcessEnvironment(env);
    process_.start(program.isEmpty() ? f.resources + "/halvorn-engine" : program,
                   f.engineArguments({action}));
    process_.waitForStarted();
  }
  StoppedRun(const StoppedRun&) = delete;
  StoppedRun& operator=(const StoppedRun&) = delete;
  ~StoppedRun() { finish(); }
  // True once the engine has stopped itself ('T' in /proc).
  bool stopped() const {
    QFile stat(QString("/proc/%1/stat").arg(process_.processId()));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line.at(close + 2) == 'T';
  }
  qint64 pid() const { return process_.processId(); }
  // Lets the engine go on and waits for its end; its exit status (128 and
  // the signal for a signal death), -1 when it never started.
  int finish() {
    if (process_.state() == QProcess::NotRunning) return exitStatus();
    ::kill(pid_t(process_.processId()), SIGCONT);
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
