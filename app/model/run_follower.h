// RunFollower: the backup or restore test this app launched, the run it
// follows whoever started it, and the decisions around them: whether the
// child's final record is in while its engine still tidies up, which final
// record's outcome is due, the message that outcome shows, and what follows
// the child's exit (the decision log's lines, the restore test chained after
// a backup that published a new point, the automatic ejection or why it is
// withheld). Holds no Qt objects and runs nothing: the model starts the
// engine, reads the records and carries out what the follower decides.
#pragma once

#include "run_kind.h"
#include "run_status.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class RunFollower {
 public:
  // What the model knows when a long run's engine has exited.
  struct Exit {
    RunKind kind = RunKind::backup;
    bool chained = false;  // a restore test started after a backup
    int status = 0;        // the exit status
    bool matched = false;  // the run record is this child's
    QString record;        // the record's status word, "unknown" without a record
    bool automaticEject = false;
    bool testAfterBackup = true;
    bool usbConnected = false;
    QString errorLine;  // the engine's last line on standard error

    RunStatus::State recordState() const { return RunStatus::stateOf(record); }
  };
  // What follows the exit, carried out in this order: `exitError` is shown,
  // `lines` go to the decision log, `next` starts, then `error` is shown.
  struct AfterExit {
    enum class Next { nothing, restoreTest, eject };
    std::optional<QString> exitError;
    QStringList lines;
    Next next = Next::nothing;
    std::optional<QString> error;
    bool operator==(const AfterExit&) const = default;
  };

  // The message shown while a cancel request waits for the run to stop.
  static const QString cancelRequested;

  // A long run was launched as process `pid`.
  void launched(qint64 pid, RunKind kind) { child_ = Child{pid, kind}; }
  // A long run's engine `pid` has exited.
  void exited(qint64 pid) {
    if (child_ && child_->pid == pid) child_->exited = true;
  }

  // What this app launched `run` as when it is the record of the child this
  // app launched last; nothing for a run started elsewhere (the command
  // line, or the app before it was opened again).
  std::optional<RunKind> launchedKind(const std::optional<RunStatus>& run) const;

  // Of the records just read (`run` from "status.json", the newest runs in
  // `history`), the final record whose outcome is due: `run` once it ended,
  // when it is the run followed or the child's (whose end can fall between
  // two reads); or, when another run already runs in place of the run
  // followed, that run's record in `history`. Each outcome is due once.
  std::optional<RunStatus> endedRun(const std::optional<RunStatus>& run,
                                    const QList<RunStatus>& history) const;
  // Follows `run` while it says "running", until its outcome is shown.
  void follow(const std::optional<RunStatus>& run);
  // The child's final record is in while it still runs (`launching` says the
  // model still counts it as starting or running).
  bool finishing(bool launching, const std::optional<RunStatus>& run) const;

  // The final record `run` of a backup or (`test`) a restore test is shown
  // now, once: the error text it sets, given the error shown now; nothing
  // leaves that error as it is.
  std::optional<QString> showOutcome(const RunStatus& run, bool test,
                                     const std::optional<QString>& shown);

  // What follows the end of a long run.
  static AfterExit afterExit(const Exit& exit);
  // The error shown when the trust marker a run needs could not be added.
  static QString markFailed(const std::optional<QString>& failure);

 private:
  struct Child {
    qint64 pid = 0;
    RunKind kind = RunKind::backup;
    bool exited = false;
  };
  bool isChilds(const RunStatus& run) const { return child_ && run.pid == child_->pid; }
  std::optional<Child> child_;
  // The run seen running whose end has not been shown, and the run whose
  // outcome was shown last (run ids).
  std::optional<QString> followed_;
  std::optional<QString> shown_;
};
