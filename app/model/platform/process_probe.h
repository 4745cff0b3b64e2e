// Whether the engine process recorded in a run record still exists.
#pragma once

#include <QtGlobal>

class ProcessProbe {
 public:
  virtual ~ProcessProbe() = default;
  // True while the process `pid` that wrote a record started at `started`
  // (seconds since 1970) can still be that writer: a pid of 0 or below is
  // gone, a pid that no longer exists is gone, and a process that started
  // after `started` is a reused pid and so gone. A live process of another
  // user (signal 0 refused for permission) counts as alive.
  virtual bool alive(qint64 pid, double started) const = 0;
};
