// Room set aside in the state folder for the final record of a run: its
// "status.json", its history copy and its last log lines. A run takes it
// before its first event and gives it back just before it writes its end,
// so that a file system filled by the run's staged copies (or by anything
// else on the computer) still takes the record that says how the run ended.
//
// The room is one file of allocated blocks, ".final-record-reserve" at the
// top of the state folder: no name the app reads, no name of a document, a
// staging folder or a temporary. Runs hold "global.lock" while they hold it,
// so one name serves every run: a reserve left by a killed engine is taken
// over by the next run and given back at its end.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/json.h"

class RecordReserve {
 public:
  static constexpr const char* fileName = ".final-record-reserve";

  // The bytes a run with the settings cfg sets aside: two copies of a run
  // record (the new "status.json" beside the old one while it replaces it,
  // then the history copy) of at most its settings four times over (source
  // names in "order", "components", notices and restored files) and 32 KiB
  // of texts, and 16 KiB of log lines.
  static std::int64_t roomFor(const JSON& cfg);

  RecordReserve() = default;
  RecordReserve(const RecordReserve&) = delete;
  RecordReserve& operator=(const RecordReserve&) = delete;
  // Gives the room back.
  ~RecordReserve() { release(); }

  // Allocates bytes in the state folder: 0, or the error number of the
  // failure (ENOSPC, EDQUOT, EROFS, EACCES, ...), when nothing is then set
  // aside.
  int take(const std::string& state, std::int64_t bytes) noexcept;
  // Removes the file, so that its blocks are free again. Never fails; does
  // nothing when no room is held.
  void release() noexcept;

 private:
  std::string path_;
};
