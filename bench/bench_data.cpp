// Makes the data sets of bench/engine.sh, fast and the same on every run:
//   bench_data tree ROOT FILES
//       FILES small files (100 to 2,099 bytes of pseudo-random content) in
//       100 folders two levels deep (ROOT/dNN/dNN/fNNNNN).
//   bench_data library LIBRARY FIRST LAST FILES
//       adds the recovery points FIRST to LAST-1 to the backup library
//       folder LIBRARY as publishing leaves them: each point stores a new
//       folder item of FILES files (with its inventory in the manifest) and
//       carries forward the disk-image item that point 0 stores, so the
//       points use each other's files. "CURRENT.json" names the newest point
//       and "History" holds the manifests each publication replaced.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/files.h"
#include "foundation/inventory.h"
#include "foundation/json.h"
#include "foundation/settings.h"
#include "foundation/sources.h"

namespace {

std::uint64_t state = 0x9E3779B97F4A7C15ull;

std::uint64_t next() {  // xorshift64*
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1Dull;
}

void makeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) throwErrno(path);
}

void writeRandom(const std::string& path, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; i += 8) {
    const std::uint64_t word = next();
    std::memcpy(bytes.data() + i, &word, std::min<std::size_t>(8, size - i));
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throwErrno(path);
  const bool ok = writeAll(fd, bytes);
  ::close(fd);
  if (!ok) throwErrno(path);
}

void tree(const std::string& root, long files) {
  makeFolder(root);
  constexpr int outer = 10, inner = 10;
  long made = 0;
  for (int a = 0; a < outer; ++a) {
    const std::string first = root + "/d" + std::to_string(a);
    makeFolder(first);
    for (int b = 0; b < inner; ++b) {
      const std::string second = first + "/d" + std::to_string(b);
      makeFolder(second);
      const long share = (files - made) / (outer * inner - (a * inner + b));
      for (long f = 0; f < share; ++f, ++made)
        writeRandom(second + "/f" + std::to_string(made), 100 + next() % 2000);
    }
  }
}

// Run ids one hour apart from 2024-01-01, as the engine names points.
std::string pointID(int n) {
  const int day = 1 + n / 24, hour = n % 24;
  char id[48];
  std::snprintf(id, sizeof id, "202401%02dT%02d0000Z-%010x", day, hour, 0x5eed0000 + n);
  return id;
}

void library(const std::string& library, int first, int last, long files) {
  makeFolder(library);
  makeFolder(library + "/Points");
  makeFolder(library + "/History");
  const Files::Check none = [] {};
  const std::string imageFolder = "Points/" + pointID(0) + "/" + BackupSources::slug(1, "Vault");
  const std::string imagePath = imageFolder + "/Vault.img";
  for (int n = first; n < last; ++n) {
    const std::string id = pointID(n);
    const std::string point = library + "/Points/" + id;
    const std::string docs = BackupSources::slug(0, "Docs") + "/Docs";
    makeFolder(point);
    makeFolder(point + "/" + BackupSources::slug(0, "Docs"));
    tree(point + "/" + docs, files);
    if (n == 0) {
      makeFolder(library + "/" + imageFolder);
      writeRandom(library + "/" + imagePath, 1 << 20);
    }
    const JSON image = JSON::object({{"kind", "file"},
                                     {"sha256", Files::sha(library + "/" + imagePath, none)},
                                     {"path", imagePath}});
    const JSON folder =
        JSON::object({{"kind", "directory"},
                      {"inventory", Files::inventory(point + "/" + docs, none).json()},
                      {"path", "Points/" + id + "/" + docs}});
    const JSON manifest =
        JSON::object({{"version", 2},
                      {"runID", id},
                      {"created", 1704067200.0 + 3600.0 * n},
                      {"components", JSON::object({{"Docs", folder}, {"Vault", image}})},
                      {"metadataNotices", JSON::array()}});
    Settings::atomicWrite(point + "/manifest.json", manifest);
    const std::string current = library + "/CURRENT.json";
    if (n > 0) {
      Settings::atomicWrite(library + "/History/" + id + "-previous.json",
                            JSON::parse(readWholeFile(current)));
    }
    Settings::atomicWrite(current, manifest);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  try {
    if (what == "tree" && argc == 4) {
      tree(argv[2], std::stol(argv[3]));
    } else if (what == "library" && argc == 6) {
      library(argv[2], std::stoi(argv[3]), std::stoi(argv[4]), std::stol(argv[5]));
    } else {
      std::fputs("usage: bench_data tree ROOT FILES | library LIBRARY FIRST LAST FILES\n", stderr);
      return 2;
    }
    return 0;
  } catch (...) {
    std::fprintf(stderr, "bench_data: %s\n", describeError(std::current_exception()).text.c_str());
    return 1;
  }
}
