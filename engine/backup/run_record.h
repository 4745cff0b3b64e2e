// The record of one backup run or restore test: kept in memory, written to
// the state folder as "status.json" at every event, its events appended one
// line each to "logs/<run id>.jsonl", and at the end copied into
// "history/<run id>.json". Writing it never fails a run: a write that fails
// is left out, and the next event writes the whole record again; only the
// final record is written again after a failure, once room was made.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/status_record.h"

// Seconds since 1970 as a floating-point number.
double engineNow();

class RunRecord {
 public:
  // Makes the run id (UTC "yyyyMMdd'T'HHmmss'Z-'" + 10 random hex digits),
  // start and the initial record {"runID", "started", "status": "running",
  // "stage": "Preparing", "detail": "", "components": {}, "pid",
  // "canCancel": true}. Writes nothing.
  explicit RunRecord(std::string state);

  const std::string& id() const { return id_; }
  // Seconds since 1970 at the construction.
  double started() const { return started_; }
  // The record; what is changed in it is written with the next event.
  const StatusRecord& fields() const { return record_; }
  StatusRecord& fields() { return record_; }
  // Whether "components" names at least one component.
  bool hasComponents() const;

  // Sets a component's state ("staged", "unchanged", "verified") in
  // "components". Written with the next event.
  void setComponent(const std::string& name, const std::string& state);

  // Records one step: "stage", "detail", "updated" and "canCancel" in the
  // record, "status.json" replaced, one line appended to the log.
  void event(const std::string& stage, const std::string& detail, bool canCancel) noexcept;
  // From now on until writeFinal, events change the record in memory only
  // and their log lines wait: the state folder has no room to spare, and
  // what room it has goes to the final record, in the order writeFinal
  // writes it.
  void holdWrites() { held_ = true; }
  // The record as it stands written as "status.json" and as
  // "history/<run id>.json" (the folder made when missing), then the log
  // lines still unwritten (those held back, or the last event's when it
  // failed). When one of these fails, makeRoom (when set) is called and
  // what failed is written once more. 0 when everything landed, else the
  // error number of the first write that still failed.
  int writeFinal(const std::function<void()>& makeRoom = {}) noexcept;

 private:
  std::string file(const std::string& name) const { return state_ + "/" + name; }
  // Writes the record as the state folder's file name: 0, or the error
  // number of the failure (EIO for one that is no operating-system error).
  int write(const std::string& name) const noexcept;
  // Appends one line (ending in a line feed) to the log: 0, or the error
  // number of the failure. A line that could be written only in part is
  // taken back.
  int appendLog(const std::string& line) const noexcept;
  // writeFinal's writes, once: 0 or the first failure's error number.
  int writeEnd() noexcept;

  std::string state_;
  std::string id_;
  double started_ = 0;
  StatusRecord record_;
  // Events are not written until the end (holdWrites).
  bool held_ = false;
  // Log lines the final write must still add, oldest first: every line
  // while writes are held, else the last event's when it failed.
  std::vector<std::string> unwritten_;
};
