// Clearing the user-immutable flag of an entry before a recovery point is
// removed: the flag that would otherwise make the removal fail.
#pragma once

#include <sys/stat.h>

namespace Retention {

// Clears the user-immutable flag of name in the open folder dirfd, keeping
// its other flags, when the entry (status st, read without following a
// link) carries it. Only regular files and folders are opened to change the
// flag; a link or any other kind is left as it is. Failures are ignored: the
// removal that follows reports them.
void clearUserImmutable(int dirfd, const char* name, const struct stat& st);

}  // namespace Retention
