#include "foundation/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/random.h"

namespace Settings {

bool isLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {

// The corrupt-file error of a document, naming its file.
std::string corruptText(const std::string& path) {
  return "The file \"" + splitPath(path).second +
         "\" couldn't be read because it isn't in the correct format.";
}

}  // namespace

JSON readDocument(const std::string& path) {
  const std::string bytes = readWholeFile(path);
  try {
    return JSON::parse(bytes);
  } catch (const FormatError& e) {
    throw FormatError(corruptText(path) + " " + e.message);
  }
}

namespace {

bool existsFollowing(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

JSON loadObject(const std::string& path) {
  JSON value = readDocument(path);
  if (!value.isObject()) {
    throw FormatError(corruptText(path));
  }
  return value;
}

}  // namespace

JSON load(const std::optional<std::string>& config, const std::string& state) {
  const std::string settings = state + "/" + fileName;
  if (isLink(settings)) throw EngineError("Settings file cannot be a link");
  if (existsFollowing(settings)) return loadObject(settings);
  if (config && existsFollowing(*config)) return loadObject(*config);
  return JSON::object({{"drives", JSON::array()}, {"sources", JSON::array()}});
}

void atomicWrite(const std::string& path, const JSON& json) {
  const std::string bytes = json.pretty();  // fails before anything is created
  const auto [folder, name] = splitPath(path);
  const std::string temporary = folder + "/" + name + "." + Random::uuidHex() + ".tmp";

  struct RemoveTemporary {
    const std::string& path;
    ~RemoveTemporary() { ::unlink(path.c_str()); }
  };

  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) throwErrno(path);
  RemoveTemporary cleanup{temporary};
  // The mode is 0600 whatever the file-creation mask.
  ::fchmod(fd.get(), 0600);
  // A failed write reports its own error (a full drive: ENOSPC); a write
  // that writes nothing, EIO.
  if (!writeAll(fd.get(), bytes)) throwErrno(path);
  const bool synced = ::fsync(fd.get()) == 0;
  fd.reset();
  if (!synced) throw OSError(EIO, path);
  if (::rename(temporary.c_str(), path.c_str()) != 0) throwErrno(path);
  syncFolder(folder);
}

}  // namespace Settings
