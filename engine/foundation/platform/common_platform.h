// What every platform implementation shares: the rules that do not depend on
// where the volume facts come from, and the failure texts that drive and run
// code (and the user) see whatever the platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/platform/platform.h"
#include "foundation/platform/platform_text.h"


// The platform services that follow from the volume facts alone:
// lockDirectory, drive and EjectPlatform::info; and the flush and the
// ejection wording of the macOS disk tool, which the simulated platform
// stands in for.
class CommonPlatform : public EjectPlatform {
 public:
  // "/bin/sync".
  std::vector<std::string> flushCommand(const std::string& mount) override;
  // "diskutil".
  std::string ejectToolName() override;
  // "Command '['/usr/sbin/diskutil', 'eject', '<device>']' timed out after 90 seconds".
  std::string ejectTimeoutText(const std::string& device) override;
  // The per-user default state folder (Paths::defaultState()), whatever state is.
  std::string lockDirectory(const std::string& state) override;
  // Drives::approvedMount of the entry with this platform's volumes.
  std::string drive(const JSON& entry) override;
  // volumes().info(mount); Disconnected "Unable to identify the volume" when absent.
  VolumeInfo info(const std::string& mount) override;
};

// Whether a process's command line (its arguments joined by blanks) runs one
// of the former edition's two scripts in the home folder's ".local/bin", by
// itself or under "/bin/bash" or "/bin/sh", with no further arguments;
// horizontal white space at both ends does not count.
bool runsFormerEditionJob(std::string_view commandLine);

// The tree copy on Linux: "<tool> -- source destination" runs the
// engine's own halvorn-tree-copy (see foundation/tree_copy.h), which copies
// source as destination with several threads, keeping modes, owners, times,
// links and extended attributes.
std::vector<std::string> copyTreeWithOwnTool(const std::string& source,
                                             const std::string& destination);

// Where halvorn-tree-copy lies: beside the running program's file (the
// build tree, the app's resources) or, installed, in
// <prefix>/libexec/halvorn-backup beside <prefix>/bin. The first of the two
// when neither exists, so that starting it fails with a clear error.
std::string treeCopyTool();

// (total, free) bytes of the file system holding path by statvfs: fragment
// size times total blocks, and times the blocks available to unprivileged
// users; absent when statvfs fails.
std::optional<std::pair<std::int64_t, std::int64_t>> fileSystemUsage(const std::string& path);

// The entry names of a folder, hidden ones included ("." and ".." left out),
// in the file system's order; absent when it cannot be listed.
std::optional<std::vector<std::string>> listFolder(const std::string& folder);
