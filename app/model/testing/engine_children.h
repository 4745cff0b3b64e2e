// Events a test can wait for in place of a fixed time, so that an assertion
// that something did not happen is made once it no longer could:
// - `EngineAnswers` counts the engine actions whose end has been handed on
//   (a short action's completion, whether or not it was called, or a long
//   action's end): the runner deletes each child's process object right
//   after, and that deletion is what is counted.
// - `liveChildren` counts this process's children that have not exited yet
//   (an exited child that has not been reaped does not count).
// - `awaitChildrenEnded` blocks until the children running now have exited,
//   without running the event loop and without reaping them, so their
//   QProcess objects still see each end when the loop runs again.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QList>
#include <QProcess>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

class EngineAnswers : public QObject {
 public:
  // With `program` (and `action`), only the children that ran it (for that
  // action) count: an earlier test's child may be handed on meanwhile.
  explicit EngineAnswers(QString program = {}, QString action = {})
      : program_(std::move(program)), action_(std::move(action)) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~EngineAnswers() override { QCoreApplication::instance()->removeEventFilter(this); }
  int count() const { return count_; }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (event->type() != QEvent::DeferredDelete) return false;
    const auto* process = qobject_cast<QProcess*>(target);
    if (process && (program_.isEmpty() || process->program() == program_) &&
        (action_.isEmpty() || process->arguments().value(0) == action_))
      ++count_;
    return false;
  }

 private:
  QString program_;
  QString action_;
  int count_ = 0;
};

inline QList<pid_t> liveChildPids() {
  const QByteArray self = QByteArray::number(qint64(::getpid()));
  QList<pid_t> live;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat("/proc/" + entry + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    // After the command name: the state, then the parent's pid.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1 && fields[1] == self && fields[0] != "Z")
      live.append(pid_t(entry.toInt()));
  }
  return live;
}

inline int liveChildren() {
  return int(liveChildPids().size());
}

inline void awaitChildrenEnded() {
  for (const pid_t pid : liveChildPids()) {
    siginfo_t info;
    // ECHILD: already reaped by its QProcess.
    while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT | __WALL) != 0 && errno == EINTR) {
    }
  }
}
