/*
 * Picks the platform class at compile time, so callers receive it through the EjectPlatform
 * interface.
 */
#include "foundation/system_platform.h"

#if defined(__APPLE__)
#include "foundation/mac_platform.h"
#else
#include "foundation/linux_platform.h"
#endif

std::unique_ptr<EjectPlatform> makeSystemPlatform() {
#if defined(__APPLE__)
  return std::make_unique<MacPlatform>();
#else
  return std::make_unique<LinuxPlatform>();
#endif
}
