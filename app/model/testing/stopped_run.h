// A backup started through the engine's command line that stops itself
// (SIGSTOP) before publishing, so that "status.json" says "running" and its
// engine is alive for as long as the test needs a running backup. The
// destructor lets it go on and waits for its end.
#pragma once

#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QTest>

#include "model_fixture.h"

class StoppedRun {
 public:
  explicit StoppedRun(const ModelFixture& f) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVORN_SIM_STOP_AT", "pending");
    process_.setProcessEnvironment(env);
    process_.start(f.resources + "/halvorn-engine", f.engineArguments({"run"}));
    process_.waitForStarted();
  }
  StoppedRun(const StoppedRun&) = delete;
  StoppedRun& operator=(const StoppedRun&) = delete;
  ~StoppedRun() {
    ::kill(pid_t(process_.processId()), SIGCONT);
    process_.waitForFinished(120000);
  }
  // True once the engine has stopped itself ('T' in /proc).
  bool stopped() const {
    QFile stat(QString("/proc/%1/stat").arg(process_.processId()));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line.at(close + 2) == 'T';
  }

 private:
  QProcess process_;
};
