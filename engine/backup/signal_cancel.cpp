#include "backup/signal_cancel.h"

static_assert(sizeof(std::sig_atomic_t) == 4, "the cancel flag is a 32-bit integer");

volatile std::sig_atomic_t engineSignalCancel = 0;

extern "C" void signalCancel(int) {
  engineSignalCancel = 1;
}

void installSignalCancel() {
  struct sigaction action {};
  action.sa_handler = signalCancel;
  sigemptyset(&action.sa_mask);
  // Interrupted calls restart: the run notices the flag at its next check.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}
