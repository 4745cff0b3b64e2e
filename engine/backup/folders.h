// Creating a folder with its missing parents.
#pragma once

#include <string>

// mkdir of path and each missing parent, mode 0777 under the file-creation
// mask. True when path then exists as a folder (following links); false with
// errno set otherwise.
bool makeFolders(const std::string& path);
