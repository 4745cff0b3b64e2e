// The action "copy-worker": one sparse file copy that reports its progress
// through a small JSON file, rewritten atomically at every report.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "backup/actions.h"
#include "backup/exit_status.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/settings.h"

namespace Actions {

int copyWorker(const Invocation& call) {
  const auto start = std::chrono::steady_clock::now();
  try {
    const auto source = call.value("source");
    const auto destination = call.value("destination");
    const auto progressFile = call.value("progress");
    if (!source || !destination || !progressFile)
      throw EngineError("copy-worker needs --source, --destination and --progress");
    Files::sparseCopy(
        *source, *destination, [] {},
        [&](const Files::CopyProgress& report) {
          const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
          JSON document = JSON::object({{"scanned", static_cast<long long>(report.scanned)},
                                        {"written", static_cast<long long>(report.written)},
                                        {"total", static_cast<long long>(report.total)},
                                        {"seconds", seconds.count()},
                                        {"phase", report.phase}});
          try {
            Settings::atomicWrite(*progressFile, document);
          } catch (...) {
            // A progress file that cannot be written never stops the copy.
          }
        });
    return ExitStatus::success;
  } catch (...) {
    const std::string line = "copy-worker: " + describeError(std::current_exception()).text + "\n";
    std::fputs(line.c_str(), stderr);
    return ExitStatus::failure;
  }
}

}  // namespace Actions
