/*
 * Holds one process-wide pool, built on the first call.
 */
#include "restore_thread.h"

namespace {

struct RestorePool : QThreadPool {
  RestorePool() { setMaxThreadCount(1); }
};

}  // namespace

QThreadPool& restoreThread() {
  static RestorePool pool;
  return pool;
}
