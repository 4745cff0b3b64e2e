// "copy-library": copies the trusted drive's backup library to a new drive.
#include "backup/actions.h"
#include "backup/library_copy.h"

namespace Actions {

JSON copyLibrary(const Invocation& call) {
  EjectPlatform& platform = call.platform();
  const auto copyTree = [&platform](const std::string& source, const std::string& destination) {
    return Drives::runTreeCopy(platform.copyTreeCommand(source, destination));
  };
  return Drives::copyLibrary(call.config, call.state, call.value("source-uuid").value_or(""),
                             call.value("dest-uuid").value_or(""), platform.volumes(),
                             platform.lockDirectory(call.state), printProgress, copyTree);
}

}  // namespace Actions
