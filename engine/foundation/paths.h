// The engine's path rules, and where it keeps its state by default.
//
// A path is the bytes the system takes: nothing here changes Unicode forms,
// and paths compare byte for byte. The lexical rules touch no file; the
// others say what they read (the working folder, links, the home folder).
// They work on std::string, not std::filesystem::path, because their rules
// are not its rules: the empty path reads as ".", a leading "//" stays, a
// trailing "/" goes, and a folder joined with an empty name gains no "/".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Paths {
// The user's home folder: $HOME, else the password database's entry.
std::string home();
// The default state folder and, whatever the state folder is, the folder of
// "global.lock". macOS: home() + "/Library/Application Support/Halvorn
// Backup"; elsewhere "Halvorn Backup" in the user's data folder
// ($XDG_DATA_HOME when it is an absolute path, else home() + "/.local/share").
std::string defaultState();
}  // namespace Paths

// ---- Lexical rules ----

// The folder part and last component, split at the last "/" and nothing
// normalised: "a/b" -> ("a", "b"), "b" -> (".", "b"), "/b" -> ("/", "b"),
// "a/" -> ("a", ""), "//b" -> ("/", "b").
std::pair<std::string, std::string> splitPath(const std::string& path);

// "folder/name" for messages and errors; either alone when the other is
// empty, and no second "/" after a folder that ends in one.
std::string joinPath(const std::string& folder, const std::string& name);

// The lexically normalised path: empty and "." components left out, ".."
// taking away the component before it (kept at the start of a relative path,
// dropped at the root), no trailing "/"; a leading "//" (not "///") kept;
// "." when nothing is left.
std::string normalizedPath(const std::string& path);

// The last component of normalizedPath(path); "" for "/", "//" and ".".
std::string lastComponent(const std::string& path);

// Whether path is folder or lies inside it: the same bytes, or folder
// followed by "/" (by anything, when folder itself ends in "/", as "/"
// does). Nothing is resolved: give both absolute, links resolved.
bool isPathOn(std::string_view path, std::string_view folder);

// The part of path below folder, when path lies inside it (isPathOn, and
// something follows folder and its "/"): that rest. Absent otherwise.
std::optional<std::string> pathBelow(std::string_view path, std::string_view folder);

// ---- Rules that read the working folder, the home folder or links ----

// The working folder (getcwd); throws OSError when it cannot be read.
std::string workingFolder();

// A path of the command line: an absolute path as it is, the empty path as
// the working folder, any other "<working folder>/<path>" (not normalised).
// Throws what workingFolder throws.
std::string fromWorkingFolder(const std::string& path);

// "~" and "~/..." under Paths::home(), other relative paths under the
// working folder, then normalizedPath. Throws what workingFolder throws.
std::string absolutePath(const std::string& path);

// The path with every link resolved (realpath); absent when it does not
// exist or holds U+0000.
std::optional<std::string> realPath(const std::string& path);

// The path with its symbolic links resolved, as a file location: made
// absolute against the working folder, then resolved as far as it exists;
// the part that does not exist is kept as written (without "." parts and
// with ".." taken lexically). The path unchanged when it is empty, holds
// U+0000 or the working folder cannot be read.
std::string resolveLinks(const std::string& path);

// Whether one of the paths, links resolved, is path with its links resolved
// (Text::equal of the resolveLinks results).
bool listsResolvedPath(const std::vector<std::string>& paths, const std::string& path);
