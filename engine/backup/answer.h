// The answer-line frame of the engine's answer actions: one compact JSON line
// on standard output, the last line the action prints, and the exit status
// that goes with it.
#pragma once

#include <exception>

#include "foundation/json.h"

namespace Answer {

// Writes value.line() and "\n" to standard output and flushes at once.
void printLine(const JSON& value);
// Writes text and "\n" to standard error and flushes at once: what the
// actions that answer with no line ("run", "audit", "eject", "copy-worker")
// and usage errors say there.
void printErrorLine(const std::string& text);

// The success answer: the action's answer object with "ok" set to true
// (replacing an "ok" of its own).
JSON success(JSON answer);

struct Failure {
  JSON answer;  // {"ok": false, "error": text}
  int status;   // ExitStatus::refused for a refusal or an unavailable drive, else failure
};

// Maps a failure to its answer and exit status, tested in this order:
// EngineError or Disconnected (message, 2); RuntimeFailure ("Unexpected
// problem (RuntimeError): " + message, 1); an operating-system error EPERM or
// EACCES (fixed texts, 1); anything else ("Unexpected problem (kind): text", 1).
Failure failure(std::exception_ptr error);

}  // namespace Answer
