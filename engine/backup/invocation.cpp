/*
 * Looks up parsed options and creates the platform on first use, then keeps it.
 */
#include "backup/invocation.h"

#include "foundation/errors.h"

std::optional<std::string> Invocation::value(const std::string& name) const {
  auto found = values.find(name);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

EjectPlatform& Invocation::platform() const {
  if (!platform_) {
    if (!platformFactory) throw RuntimeFailure("No platform was given to this action");
    // A factory that throws leaves platform_ empty, so the next call tries again.
    platform_ = platformFactory();
    if (!platform_) throw RuntimeFailure("The platform could not be created");
  }
  return *platform_;
}
