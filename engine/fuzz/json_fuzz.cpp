// Fuzzes the engine's JSON reader and writer. Any bytes either fail to read
// with FormatError, or give a value that both written forms carry whole:
// each reads back to an equal value, and that value reads back to itself.
// Equal here allows the one documented change of a write: a whole-valued
// double (3.0, or an underflow to 0 or -0) is written without a fraction and
// reads back as the int of the same value. Every document the engine keeps
// (settings, run records, manifests, "CURRENT.json") is written with one form
// and read back with the reader, often from a drive that anyone could have
// written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/errors.h"
#include "foundation/json.h"

namespace {

// Equal, but an int and a double of the same value count as equal.
bool sameValue(const JSON& a, const JSON& b) {
  if (a.number() && b.number()) {
    if (a.isInt() && b.isInt()) return *a.intValue() == *b.intValue();
    const JSON& whole = a.isInt() ? a : b;
    const JSON& other = a.isInt() ? b : a;
    if (!whole.isInt()) return *a.doubleValue() == *b.doubleValue();
    return *other.doubleValue() == static_cast<double>(*whole.intValue());
  }
  if (a.kind() != b.kind()) return false;
  if (const JSON::Array* items = a.arrayValue()) {
    const JSON::Array& others = *b.arrayValue();
    if (items->size() != others.size()) return false;
    for (std::size_t i = 0; i < items->size(); ++i)
      if (!sameValue((*items)[i], others[i])) return false;
    return true;
  }
  if (const JSON::Object* members = a.object()) {
    if (members->size() != b.object()->size()) return false;
    for (const auto& [key, value] : *members) {
      const JSON* other = b.get(key);
      if (!other || !sameValue(value, *other)) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  JSON value;
  try {
    value = JSON::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const FormatError&) {
    return 0;
  }
  const JSON written = JSON::parse(value.line());
  if (!sameValue(written, value)) __builtin_trap();
  if (!sameValue(JSON::parse(value.pretty()), value)) __builtin_trap();
  if (!(JSON::parse(written.line()) == written)) __builtin_trap();
  if (!(JSON::parse(written.pretty()) == written)) __builtin_trap();
  return 0;
}
