// Trusted drives: the registry, selection and trust markers.
#pragma once

#include <string>

class JSON;
class Volumes;

namespace Drives {

// The mount path of the approved trusted drive of a drive entry; fails with
// Disconnected.
std::string approvedMount(const JSON& entry, Volumes& volumes);

}  // namespace Drives
