// The host system's platform, as halvorn-engine uses it.
#pragma once

#include <memory>

#include "foundation/platform/platform.h"

std::unique_ptr<EjectPlatform> makeSystemPlatform();
