// RunLauncher: the backup or restore test this app launched, and the
// decisions around it: whether its final record is in while its engine still
// tidies up, the message its record's end shows, and what follows its exit
// (the decision log's lines, the restore test chained after a backup that
// published a new point, the automatic ejection or why it is withheld).
// Holds no Qt objects and runs nothing: the model starts the engine, reads
// the record and carries out what the launcher decides.
#pragma once

#include "run_status.h"

#include <QString>
#include <QStringList>
#include <optional>

class RunLauncher {
 public:
  // What the model knows when a long run's engine has exited.
  struct Exit {
    QString action;  // "run" or "audit"
    bool chained = false;  // a restore test started after a backup
    int status = 0;        // the exit status
    bool matched = false;  // the run record is this child's
    QString record;        // the record's status, "unknown" without a record
    bool automaticEject = false;
    bool testAfterBackup = true;
    bool usbConnected = false;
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
  void launched(qint64 pid, const QString& action) { child_ = Child{pid, action}; }
  // A long run's engine `pid` has exited.
  void exited(qint64 pid) {
    if (child_ && child_->pid == pid) child_->exited = true;
  }

  // The child's final record (`run`) is in, its outcome not yet shown; with
  // `pid`, only when the child is that process.
  bool outcomeDue(const std::optional<RunStatus>& run, std::optional<qint64> pid = std::nullopt) const;
  // The child's final record is in while it still runs (`launching` says the
  // model still counts it as starting or running).
  bool finishing(bool launching, const std::optional<RunStatus>& run) const;
  // `run` is the record of a restore test this app started.
  bool runIsTest(const std::optional<RunStatus>& run) const;

  // The child's final record `run` is shown now (once): the error text it
  // sets, given the error shown now; nothing leaves that error as it is.
  std::optional<QString> showOutcome(const RunStatus& run, const std::optional<QString>& shown);

  // What follows the end of a long run.
  static AfterExit afterExit(const Exit& exit);
  // The error shown when the trust marker a run needs could not be added.
  static QString markFailed(const std::optional<QString>& failure);

 private:
  struct Child {
    qint64 pid = 0;
    QString action;
    bool exited = false;
    bool outcomeShown = false;
  };
  std::optional<Child> child_;
};
