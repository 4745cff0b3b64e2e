// Safe ejection of the connected trusted drive ("eject"): under the global
// lock, after checking that the volume is still the approved external drive,
// the disk tool runs up to three times; every step is reported as a line on
// standard output and in the state folder's "ejection.log".
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "backup/ejection_log.h"
#include "foundation/json.h"
#include "foundation/platform/eject_tool_run.h"
#include "foundation/platform/platform.h"

namespace Eject {

// Ejects a device (its identifier); absent when the tool ran past its time-out.
// An empty ejector stands for the platform's own (EjectPlatform::ejectVolume).
using Ejector = std::function<std::optional<Outcome>(const std::string& device)>;
// Pauses for a whole number of seconds.
using Sleeper = std::function<void(int seconds)>;

// Sleeps that many seconds.
void sleepSeconds(int seconds);
// Writes the line and a line feed to standard output and flushes it.
void printLine(const std::string& line);

// Ejects the one connected, approved trusted drive, or with a UUID the
// connected trusted drive of that UUID (so one of two connected drives can be
// ejected). Returns ExitStatus::success when it was ejected, busy when
// another process holds the global lock, failure for every other failure
// (the last report line is then "Ejection failed: " and the failure's user
// text, BackupEngine::describe).
int safeEject(const JSON& cfg, const std::string& state, EjectPlatform& platform,
              const std::optional<std::string>& uuid = {}, const Ejector& eject = {},
              const Sleeper& sleep = sleepSeconds, const Printer& print = printLine);

// An ejection that cannot go on (failure: settings that could not be
// loaded), reported as safeEject reports one: "Ejection requested.", then,
// under the global lock, "Ejection failed: " and the failure's user text
// (failure), or "Cannot eject: a backup or restoration is active." (busy).
int refuse(std::exception_ptr failure, const std::string& state, EjectPlatform& platform,
           const Printer& print = printLine);

// The user text of an ejection that failed three times, naming the process
// that kept the disk busy (by the last component of its path) when known.
std::string failureMessage(const std::optional<std::string>& path);

// The path of the dissenting process in a disk tool's output: the text between
// the first "(" after the first "dissented by PID " and the next ")", when
// both are there and it is not empty.
std::optional<std::string> dissenter(const std::string& output);

}  // namespace Eject
