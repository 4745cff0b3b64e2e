// Whether the developer tools that Git mirrors need are installed: on Linux
// an executable "git" on the PATH, found without starting anything; on macOS
// the command-line developer tools ("/usr/bin/xcode-select -p" succeeds).
#pragma once

class DeveloperTools {
 public:
  virtual ~DeveloperTools() = default;
  // False when the answer cannot be had; nothing is reported.
  virtual bool installed() const = 0;
};
