/*
 * Finds, reads and replaces the settings document, and reads other JSON documents with errors that
 * name their file. load() chooses between the state folder's file, the preset and a built-in
 * default, without merging them. Nothing here takes the lock by itself: a caller that changes the
 * settings must hold a ChangeLock from before load() until after atomicWrite().
 */
#include "foundation/settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/library_folder.h"
#include "foundation/paths.h"
#include "foundation/text.h"

namespace Settings {

// lstat looks at the entry itself, so a dangling link counts as a link; a failing lstat gives
// false.
bool isLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {

// The corrupt-file error of a document, naming its file by its whole path:
// a run reads documents of two folders ("settings.json" in the state folder,
// "CURRENT.json" on the drive), and the user must find the one to mend.
std::string corruptText(const std::string& path) {
  return "The file \"" + Text::printable(path) +
         "\" couldn't be read because it isn't in the correct format.";
}

}  // namespace

JSON parseDocument(const std::string& bytes, const std::string& path) {
  try {
    return JSON::parse(bytes);
  } catch (const FormatError& e) {
    // Thrown anew with the path in front, because the parser sees only bytes and cannot say which
    // file they came from.
    throw FormatError(corruptText(path) + " " + e.message);
  }
}

JSON parseDocument(const std::string& bytes, const std::string& path, JSON::Diversion& diversion) {
  try {
    return JSON::parse(bytes, diversion);
  } catch (const FormatError& e) {
    throw FormatError(corruptText(path) + " " + e.message);
  }
}

JSON readDocument(const std::string& path) {
  return parseDocument(readWholeFile(path), path);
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
  // Must come before the existence check, which follows links: a dangling link would look absent
  // there and the preset would silently be used.
  if (isLink(settings)) throw EngineError("Settings file cannot be a link");
  if (existsFollowing(settings)) return loadObject(settings);
  // Only a file that is absent leads on to the next choice; a settings file that is present but
  // corrupt throws above.
  if (config && existsFollowing(*config)) return loadObject(*config);
  return JSON::object({{"drives", JSON::array()}, {"sources", JSON::array()}});
}

ChangeLock::ChangeLock(const std::string& state) {
  // Inside the class, fileName is ChangeLock's own "settings.lock", which hides the namespace's
  // "settings.json".
  const std::string path = state + "/" + fileName;
  // O_CLOEXEC keeps the descriptor out of programs the engine starts, which could otherwise hold
  // the lock after this object is gone.
  fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd_) throwErrno(path);
  // flock waits for the present holder; a signal during the wait only starts it again.
  while (::flock(fd_.get(), LOCK_EX) != 0)
    if (errno != EINTR) throwErrno(path);
}

void atomicWrite(const std::string& path, const JSON& json) {
  const auto [folder, name] = splitPath(path);
  LibraryFolder::open(folder, true).writeDocument(name, json);
}

}  // namespace Settings
