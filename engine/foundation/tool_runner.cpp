/*
 * Runs a tool and gathers its standard output: start the child, close the engine's write end, read
 * to the end, then wait. An OSError on the way becomes status -1.
 */
#include "foundation/tool_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/subprocess.h"

ToolResult runTool(const std::string& tool, const std::vector<std::string>& arguments) {
  Subprocess::Pipe ends;
  try {
    ends = Subprocess::pipe();
  } catch (const OSError&) {
    return {-1, {}};
  }
  UniqueFd& readEnd = ends.reading;
  UniqueFd& writeEnd = ends.writing;

  Subprocess::Setup setup;
  setup.arguments.reserve(arguments.size() + 1);
  setup.arguments.push_back(tool);
  setup.arguments.insert(setup.arguments.end(), arguments.begin(), arguments.end());
  // Standard input stays the engine's (when it has one); nothing else of the
  // engine reaches the tool, so a query never holds the global lock.
  if (::fcntl(STDIN_FILENO, F_GETFD) >= 0) setup.input = STDIN_FILENO;
  setup.output = writeEnd.get();
  std::optional<Subprocess> child;
  try {
    child.emplace(Subprocess::start(setup));
  } catch (const OSError&) {
    return {-1, {}};
  }
  // While this copy is open, the read below would never see the end of the pipe.
  writeEnd.reset();

  ToolResult result;
  bool readFailed = false;
  try {
    result.output = readAll(readEnd.get());
  } catch (const OSError&) {
    readFailed = true;
  }
  // Closed before the wait: after a failed read, a tool still writing gets an error instead of
  // blocking on a full pipe.
  readEnd.reset();
  try {
    const int code = child->wait();
    // A negative code is the signal negated: -9 gives 137.
    result.status = code < 0 ? 128 - code : code;
  } catch (const OSError&) {
    result.status = -1;
  }
  if (readFailed) return {-1, {}};
  return result;
}
