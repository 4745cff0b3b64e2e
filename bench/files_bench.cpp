// Times one file primitive of the engine and prints the seconds it took:
//   files_bench sha FILE          the file digest
//   files_bench copy SOURCE DEST  the sparse copy
//   files_bench inventory ROOT    the content inventory (prints entries too)
//   files_bench device ROOT       the inventory read from the device, as the
//                                 read-back of a copy on the drive is (after a
//                                 warm inventory of it, not timed)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "foundation/default_threads.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/inventory.h"

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (!((what == "sha" && argc == 3) || (what == "copy" && argc == 4) ||
        ((what == "inventory" || what == "device") && argc == 3))) {
    std::fputs("usage: files_bench sha FILE | copy SOURCE DEST | inventory ROOT | device ROOT\n",
               stderr);
    return 2;
  }
  const Files::Check check = [] {};
  try {
    Files::Inventory expected;
    if (what == "device") expected = Files::inventory(argv[2], check);
    const auto start = std::chrono::steady_clock::now();
    std::size_t entries = 0;
    if (what == "sha") {
      Files::sha(argv[2], check);
    } else if (what == "copy") {
      Files::sparseCopy(argv[2], argv[3], check, [](const Files::CopyProgress&) {});
    } else if (what == "device") {
      if (!Files::compareWithTree(expected, argv[2], check,
                                  {.threads = deviceReadThreads(), .fromDevice = true})
               .matches)
        throw RuntimeFailure("the tree changed while it was read");
      entries = expected.size();
    } else {
      entries = Files::inventory(argv[2], check).size();
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (entries)
      std::printf("%.6f %zu\n", seconds.count(), entries);
    else
      std::printf("%.6f\n", seconds.count());
    return 0;
  } catch (...) {
    std::fprintf(stderr, "files_bench: %s\n", describeError(std::current_exception()).text.c_str());
    return 1;
  }
}
