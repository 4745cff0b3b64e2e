// The settings document "settings.json" and the one way the engine writes a
// JSON document to a file.
#pragma once

#include <optional>
#include <string>

#include "foundation/fd.h"
#include "foundation/json.h"

namespace Settings {

inline constexpr const char* fileName = "settings.json";

// The configuration: state + "/settings.json" when it exists (a link, even a
// dangling one, is refused with EngineError "Settings file cannot be a link"),
// else the preset config file when given and present, else
// {"drives": [], "sources": []}. A read failure is an OSError; a document that
// is not JSON, or JSON but not an object, a FormatError.
JSON load(const std::optional<std::string>& config, const std::string& state);

// Replaces the file at path with json.pretty() through
// LibraryFolder::writeDocument in path's folder (links in the folder's path
// followed, the document's name never): temporary, fsync, rename, folder
// fsync, every failure reported as that function says.
void atomicWrite(const std::string& path, const JSON& json);

// Serialises read-change-write of "settings.json" among engine processes:
// an exclusive flock on state + "/settings.lock" (created with mode 0600,
// never through a link), waited for, held until destruction. Every action
// that changes the settings holds it from its load to its write, so two
// changes at once both land. Its own lock, not "global.lock": runs hold that
// for hours. OSError when the lock file cannot be opened or locked.
class ChangeLock {
 public:
  static constexpr const char* fileName = "settings.lock";
  explicit ChangeLock(const std::string& state);
  ChangeLock(const ChangeLock&) = delete;
  ChangeLock& operator=(const ChangeLock&) = delete;

 private:
  UniqueFd fd_;  // closing it ends the lock
};

// True when lstat succeeds and the entry is a symbolic link.
bool isLink(const std::string& path);

// Reads a whole file as a JSON document. OSError when it cannot be read;
// FormatError naming the file by its whole path ("The file \"<path>\"
// couldn't be read because it isn't in the correct format.") and the
// parser's finding when it is not JSON.
JSON readDocument(const std::string& path);
// The JSON document of bytes read from path; FormatError as readDocument.
JSON parseDocument(const std::string& bytes, const std::string& path);
// The same through a diversion (see JSON::parse).
JSON parseDocument(const std::string& bytes, const std::string& path, JSON::Diversion& diversion);

}  // namespace Settings
