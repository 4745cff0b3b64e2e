// Placeholder platforms until the volume layers land.
#include "foundation/errors.h"
#include "foundation/simulated_platform.h"
#include "foundation/system_platform.h"

// Throws on each call instead of returning null, so a caller gets a RuntimeFailure and not an
// empty pointer.
std::unique_ptr<EjectPlatform> makeSystemPlatform() {
  throw RuntimeFailure("Volume facts are not available in this build");
}
std::unique_ptr<EjectPlatform> makeSimulatedPlatform() {
  throw RuntimeFailure("Volume facts are not available in this build");
}
