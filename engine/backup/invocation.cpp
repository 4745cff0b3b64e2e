#include "backup/invocation.h"

std::optional<std::string> Invocation::value(const std::string& name) const {
  auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

EjectPlatform& Invocation::platform() const {
  if (!platform_) platform_ = platformFactory();
  return *platform_;
}
