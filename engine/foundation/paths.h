// Where the engine keeps its state by default.
#pragma once

#include <string>

namespace Paths {
// The user's home folder: $HOME, else the password database's entry.
std::string home();
// home() + "/Library/Application Support/Halvorn Backup": the default state
// folder and, whatever the state folder is, the folder of "global.lock".
std::string defaultState();
}  // namespace Paths
