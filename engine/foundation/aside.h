// Folders on their way out of the state folder. Removing a large tree (a
// staging folder, the copies of older restore tests) can take many seconds
// on some disks, and a run must not hold the global lock for it. So the run
// renames the tree to ".removing-<32 hex>" directly in the state folder,
// which costs nothing, and a remover deletes such folders once the run has
// ended (see background_remover.h). A folder set aside is committed to
// removal: nothing reads it again.
//
// A remover holds an exclusive flock on each folder while it removes it, so
// two removers never work on one folder, and a folder that a killed remover
// left behind is simply taken by the next one.
#pragma once

#include <string>
#include <string_view>

namespace Aside {

inline constexpr std::string_view prefix = ".removing-";

// Whether name is prefix followed by 32 lower-case hex digits.
bool isAsideName(std::string_view name);

// Renames name in the open folder fromFolder to a new aside name in the open
// state folder stateFolder and returns that name. path names the folder in
// an error: the OSError of the rename (EXDEV when the two lie on different
// file systems), the folder then staying where it was.
std::string moveAside(int fromFolder, const std::string& name, int stateFolder,
                      const std::string& path);

// Whether the state folder holds a folder set aside. Here and below, state
// may be a link to the state folder.
bool anyWaiting(const std::string& state);

// Removes every folder set aside in the state folder that no other remover
// holds: relative to open folders, links removed as links, never followed,
// and never below a mount inside the folder (such a folder stays, as does
// one whose removal fails on the way). Never throws.
void removeAll(const std::string& state);

}  // namespace Aside
