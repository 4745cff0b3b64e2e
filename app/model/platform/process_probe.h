// Whether the engine process recorded in a run record still exists.
#pragma once

#include <QtGlobal>

class ProcessProbe {
 public:
  virtual ~ProcessProbe() = default;
  // True while the process `pid` that wrote a record started at `started`
  // and last written at `written` (both seconds since 1970, as the wall clock
  // read then) can still be that writer: a pid of 0 or below is gone, a pid
  // that no longer exists is gone, a process that is not this system's
  // engine is a reused pid and so gone whatever the clocks say, and so is a
  // process that started after the record was last written. A live engine
  // of another user (signal 0 refused for permission) counts as alive. Once a
  // process has been taken for a record's writer, later calls for the same
  // record compare clocks no more: a step of the wall clock (the first time
  // sync after login) cannot turn a live writer into a gone one.
  virtual bool alive(qint64 pid, double started, double written) const = 0;
};
