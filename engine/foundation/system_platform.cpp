#include "foundation/system_platform.h"

#include "foundation/mac_platform.h"

// The macOS classes stand for the host on every system until the Linux
// platform is written.
std::unique_ptr<EjectPlatform> makeSystemPlatform() {
  return std::make_unique<MacPlatform>();
}
