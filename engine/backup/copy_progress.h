// The detail text of a copy's progress event. The application takes the
// working item's fraction from its first two numbers.
#pragma once

#include <string>

#include "foundation/files.h"

// "<phase>: <read> / <total> MB processed; <written> MB written; <s> seconds",
// megabytes (10^6 bytes) with one decimal, whole seconds.
std::string copyProgressDetail(const Files::CopyProgress& progress, double seconds);
