// The source-list actions: the command line's options handed to BackupSources.
#include "backup/actions.h"
#include "backup/command_line.h"
#include "foundation/settings.h"
#include "foundation/sources.h"

namespace Actions {

JSON sources(const Invocation& call) {
  return BackupSources::list(call.config, call.state);
}

JSON addSource(const Invocation& call) {
  std::optional<std::vector<std::string>> repos;
  if (auto value = call.value("repos")) repos = CommandLine::repoList(*value);
  // Only a folder source can swallow a drive; any source can lie on one.
  std::vector<std::string> driveFolders;
  if (call.value("type") == "folder")
    driveFolders =
        BackupSources::backupDriveFolders(Settings::load(call.config, call.state), call.volumes());
  return BackupSources::add(call.config, call.state, call.value("name"), call.value("type"),
                            call.value("path"), repos, driveFolders, call.volumes().mounted());
}

JSON removeSource(const Invocation& call) {
  return BackupSources::remove(call.config, call.state, call.value("name"));
}

JSON enableSource(const Invocation& call) {
  return BackupSources::enable(call.config, call.state, call.value("name"),
                               call.value("enabled") == "true");
}

}  // namespace Actions
