#include "backup/signal_cancel.h"

volatile std::sig_atomic_t engineSignalCancel = 0;
