// Private staging folders in the state folder: where a run copies and
// verifies everything before anything is written to the drive.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace Files {

// The characters of a staging name after "stage-".
inline constexpr std::string_view stageAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789_";
inline constexpr std::string_view stagePrefix = "stage-";
inline constexpr std::size_t stageNameLength = 14;
inline constexpr int stageAttempts = 100;

// A uniform random index below n (the system's random source by default).
using RandomIndex = std::function<std::size_t(std::size_t)>;

// Makes parent + "/stage-" + 8 random characters of stageAlphabet with mode
// 0700 and returns its path. A name that exists is drawn again, 100
// attempts in all; then RuntimeFailure "Unable to create a staging folder".
// Any other mkdir failure is the OSError of errno at once.
std::string makeStage(const std::string& parent, const RandomIndex& randomIndex = {});

// Whether name is "stage-" followed by 8 characters of stageAlphabet.
bool isStagingName(std::string_view name);

// Sets the staging folder path of the state folder state aside in the state
// folder (Aside::moveAside), for a remover that runs after the run has ended
// and removes it with everything in it, only after every test passes, in
// this order (nothing is changed before the unlocking):
//  - the last component is a staging name, path is no link but a folder,
//    and its folder (links resolved) is state (links resolved): else
//    RuntimeFailure "Invalid staging cleanup target";
//  - it belongs to this user and grants nothing to group or others: else
//    "Staging directory is not private";
//  - no entry below it lies on another device: else "Staging filesystem
//    boundary encountered";
//  - every user-immutable entry is this user's folder or regular file with
//    one link: else "Unsafe protected staging entry";
//  - each such entry, unchanged since it was vetted (else "Staging entry
//    changed during cleanup"), has its user-immutable flag cleared;
//  - the folder is renamed aside, whole.
// Returns the name it was set aside under. Any other failure is the OSError
// of errno; a failed rename leaves the folder where it was.
std::string setStagingTreeAside(const std::string& path, const std::string& state);

}  // namespace Files
