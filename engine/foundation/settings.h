// The settings document "settings.json" and the one way the engine writes a
// JSON document to a file.
#pragma once

#include <optional>
#include <string>

#include "foundation/json.h"

namespace Settings {

inline constexpr const char* fileName = "settings.json";

// The configuration: state + "/settings.json" when it exists (a link, even a
// dangling one, is refused with EngineError "Settings file cannot be a link"),
// else the preset config file when given and present, else
// {"drives": [], "sources": []}. A read failure is an OSError; a document that
// is not JSON, or JSON but not an object, a FormatError.
JSON load(const std::optional<std::string>& config, const std::string& state);

// Replaces the file at path with json.pretty(): a temporary
// "<name>.<32 hex>.tmp" beside it, created exclusively with mode 0600, written
// whole, fsynced, renamed over path, and the folder fsynced. The temporary
// name is removed on every path. Failures: FormatError (nothing created) or
// OSError (the write's own error, EIO for an empty write or a failed
// fsync); the old file stays untouched.
void atomicWrite(const std::string& path, const JSON& json);

// True when lstat succeeds and the entry is a symbolic link.
bool isLink(const std::string& path);

// Reads a whole file as a JSON document. OSError when it cannot be read;
// FormatError naming the file and the parser's finding when it is not JSON.
JSON readDocument(const std::string& path);

}  // namespace Settings
