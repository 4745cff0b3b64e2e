/*
 * Builds the command that runs the engine's own tree copy, locating the tool relative to the
 * running program.
 */
#include "foundation/platform/tree_copy_tool.h"

#include <unistd.h>

#include <optional>

#include "foundation/paths.h"

std::string treeCopyTool() {
  constexpr const char* name = "halvorn-tree-copy";
  std::string folder = ".";
  // When the link cannot be resolved, the folder stays "." and the tool is looked for from the
  // working directory.
  if (const std::optional<std::string> program = realPath("/proc/self/exe"))
    folder = splitPath(*program).first;
  const std::string beside = folder + "/" + name;
  const std::string installed = folder + "/../libexec/halvorn-backup/" + name;
  if (access(beside.c_str(), X_OK) != 0 && access(installed.c_str(), X_OK) == 0) return installed;
  return beside;
}

std::vector<std::string> copyTreeWithOwnTool(const std::string& source,
                                             const std::string& destination) {
  // The "--" keeps a source that begins with a dash from being read as an option.
  return {treeCopyTool(), "--", source, destination};
}
