// Events a test can wait for in place of a fixed time, so that an assertion
// that something did not happen is made once it no longer could:
// - `EngineAnswers` counts the engine actions whose end has been handed on
//   (a short action's completion, whether or not it was called, or a long
//   action's end): the runner deletes each child's process object right
//   after, and that deletion is what is counted.
// - `liveChildren` counts this process's children that have not exited yet
//   (an exited child that has not been reaped does not count).
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QProcess>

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

inline int liveChildren() {
  const QByteArray self = QByteArray::number(qint64(::getpid()));
  int live = 0;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat("/proc/" + entry + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    // After the command name: the state, then the parent's pid.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1 && fields[1] == self && fields[0] != "Z") ++live;
  }
  return live;
}
