// halvorn-tree-copy: the engine's tree copy on Linux, run by the engine as a
// child process.
//
//   halvorn-tree-copy [--] SOURCE DESTINATION
//
// Copies SOURCE as DESTINATION (see foundation/tree_copy.h) with the engine's
// hashing threads (HALVORN_THREADS, else the cores, at most 8). Exits 0 when
// everything was copied; otherwise prints what failed on standard error and
// exits 1 (2 for a wrong command line).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "foundation/default_threads.h"
#include "foundation/errors.h"
#include "foundation/paths.h"
#include "foundation/sources.h"
#include "foundation/tree_copy.h"

namespace {

// A relative path as the whole path it names from the working folder (as it
// stands when that cannot be read).
std::string whole(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  try {
    return absolutePath("./" + path);
  } catch (const OSError&) {
    return path;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && arguments.front() == "--") arguments.erase(arguments.begin());
  if (arguments.size() != 2) {
    std::fprintf(stderr, "usage: halvorn-tree-copy [--] SOURCE DESTINATION\n");
    return 2;
  }
  try {
    TreeCopy::copy(arguments[0], arguments[1], defaultThreads());
  } catch (const OSError& e) {
    // The engine may start the tool in the folder it copies into and name
    // the copy relative to it; whoever reads the failure sees the whole path.
    std::fprintf(stderr, "halvorn-tree-copy: %s\n", OSError(e.number(), whole(e.path())).what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halvorn-tree-copy: %s\n", e.what());
    return 1;
  }
  return 0;
}
