// The host's developer tools (developer_tools.h). On Linux the PATH of this
// process is searched for an executable regular file named "git", which
// costs a few file lookups and so may run on the UI thread. On macOS
// "xcode-select -p" is waited for without a deadline: it reads a setting of
// the system and touches no drive.
#pragma once

#include "platform/developer_tools.h"

class SystemDeveloperTools : public DeveloperTools {
 public:
  bool installed() const override;
};
