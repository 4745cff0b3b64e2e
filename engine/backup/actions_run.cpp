// The actions "run", "audit" and "cancel".
#include <fcntl.h>
#include <unistd.h>

#include "backup/actions.h"
#include "backup/answer.h"
#include "backup/background_remover.h"
#include "backup/backup_engine.h"
#include "backup/exit_status.h"
#include "backup/signal_cancel.h"
#include "foundation/settings.h"
#include "foundation/text.h"

namespace Actions {

namespace {

int execute(const Invocation& call, const JSON& settings, bool audit,
            std::exception_ptr unreadable) {
  installSignalCancel();
  int status = 0;
  {
    BackupEngine engine(settings, call.state, call.platform(), unreadable);
    status = engine.execute(audit);
    if (unreadable) Answer::printErrorLine("halvorn-engine: " + BackupEngine::describe(unreadable));
    if (const auto problem = engine.stateFolderProblem()) Answer::printErrorLine(*problem);
  }
  // The run is over and its frame gone with everything it held: what it set
  // aside is removed without it.
  startBackgroundRemover(call.state);
  return status;
}

}  // namespace

int run(const Invocation& call, const JSON& settings, std::exception_ptr unreadable) {
  return execute(call, settings, false, unreadable);
}

int audit(const Invocation& call, const JSON& settings, std::exception_ptr unreadable) {
  return execute(call, settings, true, unreadable);
}

// Asks the running run to stop: creates "cancel-<run id>" when "status.json"
// names that run as running. 0 when the marker exists afterwards, else 1.
int cancel(const Invocation& call) {
  JSON record;
  try {
    record = Settings::readDocument(call.state + "/status.json");
  } catch (...) {
    return ExitStatus::failure;
  }
  const std::string* status = record.getString("status");
  const std::string* running = record.getString("runID");
  const std::optional<std::string> id = call.value("run-id");
  if (!status || !Text::equal(*status, "running") || !id || !running ||
      !Text::equal(*running, *id)) {
    return ExitStatus::failure;
  }
  // The marker must lie directly in the state folder.
  if (id->find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    return ExitStatus::failure;
  const std::string marker = call.state + "/cancel-" + *id;
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return ExitStatus::failure;
  ::close(fd);
  return ExitStatus::success;
}

}  // namespace Actions
