// Where in-app restores run: a thread of their own, apart from Qt's global
// pool, to which the engine runner hands every answer it parses. A restore
// can take many minutes; on a computer with one core the global pool has one
// thread, and a restore there would hold up every answer until its end.
#pragma once

#include <QThreadPool>

// The pool of one thread that runs restores, one after another. Its
// destruction at exit waits for a restore under way without a deadline, so
// quitting never leaves a copy unchecked; a restore's tools are the bound
// (restorer.h).
QThreadPool& restoreThread();
