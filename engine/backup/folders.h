// Creating a folder with its missing parents.
#pragma once

#include <string>

// mkdir of path and each missing parent, mode 0777 under the file-creation
// mask. Throws OSError (with the path) unless path then is a folder
// (following links).
void makeFolders(const std::string& path);

// The same, but only below the existing folder within, which path must lie
// in: within and its parents are never created (ENOENT when within is gone),
// so a folder on a drive that went away is never made on the disk beneath
// its mount point.
void makeFoldersWithin(const std::string& within, const std::string& path);
