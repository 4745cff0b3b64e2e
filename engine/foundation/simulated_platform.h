// The simulated platform of halvorn-engine-sim: volume facts from the JSON
// volumes file named by HALVORN_SIMULATED_VOLUMES.
#pragma once

#include <memory>

#include "foundation/platform.h"

std::unique_ptr<EjectPlatform> makeSimulatedPlatform();
