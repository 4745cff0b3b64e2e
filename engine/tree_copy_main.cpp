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

#include "foundation/claimed_work.h"
#include "foundation/tree_copy.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && arguments.front() == "--") arguments.erase(arguments.begin());
  if (arguments.size() != 2) {
    std::fprintf(stderr, "usage: halvorn-tree-copy [--] SOURCE DESTINATION\n");
    return 2;
  }
  try {
    TreeCopy::copy(arguments[0], arguments[1], defaultThreads());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halvorn-tree-copy: %s\n", e.what());
    return 1;
  }
  return 0;
}
