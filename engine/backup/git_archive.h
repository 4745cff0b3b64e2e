// The compressed tar archive of a Git source's mirrors: the argument lists
// of its three tar commands, the checks of its listing before anything is
// unpacked, and the check of the unpacked tree.
//
// GNU tar stands in for the platform's tar. The archive is made so that the
// same mirrors always give the same bytes (names sorted, owner, group and
// times fixed, POSIX format without access or change times); the listing is
// the verbose one with C-quoted names and numeric owners, so that every
// member's type and exact name can be read from it. Names from the disk are
// placed after "--", so none can be taken for an option.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace GitArchive {

inline constexpr const char* tarTool = "/usr/bin/tar";

// Packs the folders names (in that order) of folder into archive (gzip).
std::vector<std::string> archiveCommand(const std::string& archive, const std::string& folder,
                                        const std::vector<std::string>& names);
// Lists the members of archive, one line each: type letter and mode, owner,
// size, time, then the name in double quotes with C escapes.
std::vector<std::string> listingCommand(const std::string& archive);
// Unpacks archive into the existing folder target.
std::vector<std::string> unpackCommand(const std::string& archive, const std::string& target);

// One member as the listing shows it.
struct Member {
  char type = 0;  // '-' file, 'd' folder, 'l' symbolic link, 'h' hard link, …
  std::string name;
  bool operator==(const Member&) const = default;
};

// The member of one listing line; absent when the line is not a member line
// (a warning of tar, a name that is not properly quoted).
std::optional<Member> parseListingLine(std::string_view line);

// The lines of the listing output, empty lines dropped.
std::vector<std::string> listingLines(std::string_view output);

// True when a member name is absolute or has a ".." part (split at "/",
// empty parts dropped): unpacking it would leave the target folder.
bool leavesFolder(std::string_view name);

// True when name is one folder directly inside another: not empty, no "/",
// not "." or "..".
bool isChildName(std::string_view name);

// Refuses one listing line: RuntimeFailure "Unsafe archive member" for a
// line that is not a member, an absolute name, a ".." part or a special
// member (device, pipe, …); "Git archive must be self-contained without
// links" for a symbolic or hard link member. Files and folders pass.
void checkListingLine(std::string_view line);

// Walks the unpacked tree below root without following links: every entry
// must be a folder or a regular file with one link. A symbolic link or a
// hard-linked file gives RuntimeFailure "Git archive must be self-contained
// without links", any other kind of entry "Unsafe archive member". An entry
// that cannot be examined is passed over; a folder that cannot be listed
// throws the OSError of errno.
void checkUnpackedTree(const std::string& root);

}  // namespace GitArchive
