// Random values from the system's source (getrandom).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Random {
// n random bytes.
std::vector<unsigned char> bytes(std::size_t n);
// A new random (version 4) UUID's 32 hex digits, lower case, no dashes.
std::string uuidHex();
// A uniform random index below n (rejection sampling).
std::size_t below(std::size_t n);
}  // namespace Random
