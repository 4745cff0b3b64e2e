/*
 * Chooses the host's platform class at compile time, so any system other than Apple's gets the
 * Linux one.
 */
#include "foundation/platform/system_platform.h"

#if defined(__APPLE__)
#include "foundation/platform/mac/mac_platform.h"
#else
#include "foundation/platform/linux/linux_platform.h"
#endif

std::unique_ptr<EjectPlatform> makeSystemPlatform() {
#if defined(__APPLE__)
  return std::make_unique<MacPlatform>();
#else
  return std::make_unique<LinuxPlatform>();
#endif
}
