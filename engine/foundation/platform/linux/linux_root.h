// The kernel's views of a Linux host (/proc, /sys, /dev) read under a root
// folder: "/" on the host, a fixture tree of small files and links in tests.
// Paths given to it are relative to the root ("proc/self/mountinfo"). Reads
// answer "nothing" instead of failing: a missing file is an absent fact.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class LinuxRoot {
 public:
  explicit LinuxRoot(std::string root = "/");

  // The root folder joined with a relative path.
  std::string path(std::string_view relative) const;
  // The whole file; absent when it cannot be read.
  std::optional<std::string> read(std::string_view relative) const;
  // A one-value attribute file (sysfs): its text without the line ends at its end.
  std::optional<std::string> attribute(std::string_view relative) const;
  // The stored target text of a symbolic link.
  std::optional<std::string> linkTarget(std::string_view relative) const;
  // A link's target joined to the folder holding the link, lexically ("."
  // and ".." parts taken away), relative to the root; an absolute target
  // counts from the root.
  std::optional<std::string> linkDestination(std::string_view relative) const;
  // The entry names of a folder ("." and ".." left out), in the file
  // system's order; absent when the folder cannot be listed.
  std::optional<std::vector<std::string>> names(std::string_view relative) const;
  // The path with every link resolved, relative to the root again; absent
  // when it does not exist or resolves to a place outside the root.
  std::optional<std::string> resolve(std::string_view relative) const;

 private:
  std::string root_;  // ends in "/"
};
