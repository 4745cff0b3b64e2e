// The one start-up of both app binaries; they differ only in the platform.
#pragma once

#include "platform/app_platform.h"

#include <functional>

int runApp(int argc, char** argv,
           const std::function<AppPlatform(const QStringList&)>& makePlatform);
