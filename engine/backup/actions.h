// The engine's actions as the entry point runs them. Answer actions return
// their answer object (the entry point adds "ok" and prints it) or throw;
// status actions return the process's exit status and print what they print.
#pragma once

#include <exception>

#include "backup/invocation.h"
#include "foundation/json.h"

namespace Actions {

// Sources (answer actions).
JSON sources(const Invocation& call);
JSON addSource(const Invocation& call);
JSON removeSource(const Invocation& call);
JSON enableSource(const Invocation& call);

// Trusted drives (answer actions).
JSON drives(const Invocation& call);
JSON trust(const Invocation& call);
JSON untrust(const Invocation& call);
JSON setRole(const Invocation& call);
JSON mark(const Invocation& call);

// Recovery points on the drive (answer actions, through retentionCommand).
JSON points(const Invocation& call);
JSON planPrune(const Invocation& call);
JSON prune(const Invocation& call);

// Library copy to a new drive (answer action with progress lines).
JSON copyLibrary(const Invocation& call);

// Status actions. "run", "audit" and "eject" are given the settings, or
// why they could not be loaded (unreadable); they write their records
// first and say on standard error, last, why the settings could not be
// loaded ("halvorn-engine: " and the failure's text) and, for "run" and
// "audit", that the state folder could not take their records
// (BackupEngine::stateFolderProblem). "run" and "audit" take SIGINT and
// SIGTERM as a cancel request, and once over start the remover of what they
// set aside (background_remover.h).
int run(const Invocation& call, const JSON& settings, std::exception_ptr unreadable);
int audit(const Invocation& call, const JSON& settings, std::exception_ptr unreadable);
int cancel(const Invocation& call);
int copyWorker(const Invocation& call);
int eject(const Invocation& call, const JSON& settings, std::exception_ptr unreadable);

// Prints one {"progress": text} line and flushes it.
void printProgress(const std::string& text);

}  // namespace Actions
