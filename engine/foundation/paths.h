// Where the engine keeps its state by default.
#pragma once

#include <string>

namespace Paths {
// The user's home folder: $HOME, else the password database's entry.
std::string home();
// The default state folder and, whatever the state folder is, the folder of
// "global.lock". macOS: home() + "/Library/Application Support/Halvorn
// Backup"; elsewhere "Halvorn Backup" in the user's data folder
// ($XDG_DATA_HOME when it is an absolute path, else home() + "/.local/share").
std::string defaultState();
}  // namespace Paths
