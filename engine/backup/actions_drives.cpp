// The trusted-drive actions: "drives", "trust", "untrust", "set-role" and
// "mark", on the volumes of this binary's platform.
#include <chrono>

#include "backup/actions.h"
#include "foundation/drives.h"

namespace Actions {

namespace {

// A missing option becomes an empty string, so the Drives functions, not this layer, deal with an
// absent UUID.
std::string uuidOption(const Invocation& call) {
  return call.value("uuid").value_or("");
}
// Shared by trust and set-role: leaving out the role in either means "additional".
std::string roleOption(const Invocation& call) {
  return call.value("role").value_or("additional");
}

// Converting to a double keeps the fraction of a second.
double secondsSince1970() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

JSON drives(const Invocation& call) {
  return Drives::list(call.config, call.state, call.volumes());
}

JSON trust(const Invocation& call) {
  // The name stays optional, unlike the UUID, so Drives::trust can tell a name not given from an
  // empty one.
  return Drives::trust(call.config, call.state, uuidOption(call), call.value("name"),
                       roleOption(call), call.volumes(), secondsSince1970());
}

JSON untrust(const Invocation& call) {
  // Takes no volumes: the entry is chosen by UUID alone.
  return Drives::untrust(call.config, call.state, uuidOption(call));
}

JSON setRole(const Invocation& call) {
  return Drives::setRole(call.config, call.state, uuidOption(call), roleOption(call));
}

JSON mark(const Invocation& call) {
  return Drives::mark(call.config, call.state, uuidOption(call), call.volumes());
}

}  // namespace Actions
