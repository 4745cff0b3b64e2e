// One parsed command line of the engine, handed to the action that runs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/platform/platform.h"

// Creates the platform of this binary (the host's, or the simulated one).
// It may throw: the simulated platform refuses a missing or malformed volumes file.
using PlatformFactory = std::function<std::unique_ptr<EjectPlatform>()>;

struct Invocation {
  std::string action;
  std::map<std::string, std::string> values;  // option name without "--" to value
  std::string executableFolder;
  std::string config;  // the preset configuration file
  std::string state;   // the state folder
  PlatformFactory platformFactory;

  std::optional<std::string> value(const std::string& name) const;
  // The platform, created on first use.
  EjectPlatform& platform() const;
  Volumes& volumes() const { return platform().volumes(); }

 private:
  mutable std::unique_ptr<EjectPlatform> platform_;
};
