// Creating a folder with its missing parents.
#pragma once

#include <string>

// mkdir of path and each missing parent, mode 0777 under the file-creation
// mask. Throws OSError (with the path) unless path then is a folder
// (following links).
void makeFolders(const std::string& path);
