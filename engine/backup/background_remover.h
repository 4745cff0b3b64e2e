// The process that removes what a run set aside (see foundation/aside.h)
// after the run has ended, so that neither the run nor the next one waits
// for a large folder to be deleted.
#pragma once

#include <string>

// When the state folder holds a folder set aside, starts a remover for it
// and returns at once; otherwise does nothing. Never fails: a remover that
// cannot start leaves the folders to the one after the next run.
//
// Call it only from the run's action, once the run is over: its final record
// written, "global.lock" released and its own child processes stopped and
// reaped. The remover is then none of the run's processes: it is a
// grandchild of the engine in a session of its own (the engine reaps the
// child between them at once, and no signal to the engine's process group
// reaches it), holds no descriptor but the null device as standard input,
// output and error (never the lock, never a pipe a caller reads to its end),
// runs at the lowest CPU and disk priority, does nothing but
// Aside::removeAll(state) and exits.
void startBackgroundRemover(const std::string& state);
