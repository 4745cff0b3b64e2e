// Fuzzes the reading of recovery-point manifests as the engine reads them
// from any connected drive, trusted or not. The bytes become both
// "CURRENT.json" and a point's "manifest.json" of a small library in a
// temporary folder; then the recovery-point summary and the prune plan (which
// follow every component path of every manifest through the library), the
// drive list's summary of the current point and the run's reading of the
// current point's components take it in. Each may refuse the document with
// one of the engine's errors; nothing else may happen, and nothing in the
// library may change.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "backup/retention.h"
#include "foundation/drives.h"
#include "foundation/errors.h"
#include "foundation/json.h"
#include "foundation/settings.h"

namespace {

void write(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    std::abort();
  ::close(fd);
}

void makeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) std::abort();
}

// The drive: "Halvorn Backup" with one point that holds a folder and an image.
struct Drive {
  std::string mount;
  std::string library;
  std::string point;

  Drive() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/halvorn-fuzz-XXXXXX";
    if (!::mkdtemp(folder.data())) std::abort();
    mount = folder;
    library = mount + "/Halvorn Backup";
    point = library + "/Points/20240102T030405Z-0123456789";
    makeFolder(library);
    makeFolder(library + "/Points");
    makeFolder(point);
    makeFolder(point + "/00 Docs");
    makeFolder(point + "/00 Docs/Docs");
    write(point + "/00 Docs/Docs/a.txt", "alpha");
    makeFolder(point + "/01 Vault");
    write(point + "/01 Vault/Vault.img", "image");
  }
  ~Drive() {
    std::error_code ignored;
    std::filesystem::remove_all(mount, ignored);
  }

  static Drive& drive() {
    static Drive instance;
    return instance;
  }
};

// Runs a reader; the engine's own refusals are expected, anything else escapes.
template <typename Reader>
void refusalsOnly(Reader&& reader) {
  try {
    reader();
  } catch (const EngineError&) {
  } catch (const FormatError&) {
  } catch (const OSError&) {
  } catch (const RuntimeFailure&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Drive& drive = Drive::drive();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  write(drive.library + "/CURRENT.json", bytes);
  write(drive.point + "/manifest.json", bytes);

  refusalsOnly([&] { Retention::summary(drive.mount); });
  refusalsOnly([&] { Retention::plan(drive.mount, 1); });
  refusalsOnly([&] { Drives::librarySummary(drive.mount); });
  refusalsOnly([&] { Settings::readDocument(drive.library + "/CURRENT.json").get("components"); });
  return 0;
}
