/*
 * Keeps JSON values and objects and turns them into compact or pretty text. An object holds its
 * members in a sorted map, plus an index from the normalised form of non-ASCII keys to the stored
 * spelling; the two must change together, or canonical lookups miss members. The JSON accessors
 * check the kind and hand object work to JSONObject. The public writers share one recursive
 * function that appends to a single string, and differ in layout and in how they answer a
 * non-finite double.
 */
#include "foundation/json.h"

#include <charconv>
#include <cmath>

#include "foundation/errors.h"
#include "foundation/text.h"

// ---- JSONObject ----------------------------------------------------------

JSONObject::JSONObject(std::initializer_list<std::pair<const std::string, JSON>> members) {
  for (const auto& [k, v] : members) set(k, v);
}

// Returns the stored spelling whose NFC form equals that of key, or null. With no non-ASCII keys
// stored, it returns before paying for a normalisation.
const std::string* JSONObject::canonicalKey(std::string_view key) const {
  if (nfcIndex_.empty()) return nullptr;
  auto it = nfcIndex_.find(Text::nfc(key));
  return it == nfcIndex_.end() ? nullptr : &it->second;
}

const JSON* JSONObject::find(std::string_view key) const {
  auto it = members_.find(key);
  // The exact spelling wins and costs no normalisation. Otherwise a member stored under U+00E9 is
  // still found by "e" followed by U+0301, through the index.
  if (it != members_.end()) return &it->second;
  if (const std::string* stored = canonicalKey(key)) {
    auto jt = members_.find(*stored);
    if (jt != members_.end()) return &jt->second;
  }
  return nullptr;
}

JSON* JSONObject::find(std::string_view key) {
  return const_cast<JSON*>(static_cast<const JSONObject*>(this)->find(key));
}

JSON& JSONObject::operator[](std::string_view key) {
  if (JSON* found = find(key)) return *found;
  set(key, JSON());
  // The second lookup gives the new member's address. Map nodes do not move, so the reference
  // outlives later insertions, until the member is erased.
  return *find(key);
}

void JSONObject::set(std::string_view key, JSON value) {
  // A replaced value stays under the spelling first stored, so the index needs no change here.
  if (JSON* found = find(key)) {
    *found = std::move(value);
    return;
  }
  if (!Text::isAscii(key)) nfcIndex_[Text::nfc(key)] = std::string(key);
  members_.emplace(std::string(key), std::move(value));
}

bool JSONObject::erase(std::string_view key) {
  auto it = members_.find(key);
  // The stored spelling is copied because erasing the member destroys the map's own key, and the
  // index entry is removed afterwards by that spelling's NFC form.
  std::string stored;
  if (it == members_.end()) {
    const std::string* canonical = canonicalKey(key);
    if (!canonical) return false;
    stored = *canonical;
    it = members_.find(stored);
    if (it == members_.end()) return false;
  } else {
    stored = it->first;
  }
  members_.erase(it);
  if (!Text::isAscii(stored)) nfcIndex_.erase(Text::nfc(stored));
  return true;
}

bool JSONObject::operator==(const JSONObject& other) const {
  if (size() != other.size()) return false;
  // With equal sizes, finding each of these members in the other object is enough. Lookup is
  // canonical, so keys may differ in spelling.
  for (const auto& [k, v] : members_) {
    const JSON* o = other.find(k);
    if (!o || !(v == *o)) return false;
  }
  return true;
}

// ---- JSON accessors -------------------------------------------------------

std::optional<double> JSON::number() const {
  // Integers beyond 2^53 in magnitude may be rounded by this conversion.
  if (auto i = intValue()) return static_cast<double>(*i);
  if (auto d = doubleValue()) return *d;
  return std::nullopt;
}

const JSON* JSON::get(std::string_view key) const {
  const Object* o = object();
  return o ? o->find(key) : nullptr;
}

JSON* JSON::get(std::string_view key) {
  Object* o = object();
  return o ? o->find(key) : nullptr;
}

const std::string* JSON::getString(std::string_view key) const {
  const JSON* v = get(key);
  return v ? v->string() : nullptr;
}

JSON& JSON::operator[](std::string_view key) {
  // Only null turns into an object; any other kind that is not an object throws logic_error and
  // keeps its value.
  if (isNull()) value_ = Object();
  Object* o = object();
  if (!o) throw std::logic_error("JSON value is not an object");
  return (*o)[key];
}

void JSON::set(std::string_view key, JSON value) {
  if (isNull()) value_ = Object();
  Object* o = object();
  if (!o) throw std::logic_error("JSON value is not an object");
  o->set(key, std::move(value));
}

bool JSON::erase(std::string_view key) {
  Object* o = object();
  return o ? o->erase(key) : false;
}

void JSON::push(JSON value) {
  if (isNull()) value_ = Array();
  Array* a = arrayValue();
  if (!a) throw std::logic_error("JSON value is not an array");
  a->push_back(std::move(value));
}

bool JSON::isTruthy() const {
  switch (kind()) {
    case Kind::Bool:
      return *boolValue();
    case Kind::Int:
      return *intValue() != 0;
    case Kind::Double:
      return *doubleValue() != 0.0;  // NaN != 0 is true
    case Kind::String:
      return !string()->empty();
    case Kind::Array:
      return !arrayValue()->empty();
    case Kind::Object:
      return !object()->empty();
    case Kind::Null:
      return false;
  }
  return false;
}

bool JSON::operator==(const JSON& other) const {
  // Kinds are compared before values, so JSON(3) and JSON(3.0) are unequal.
  if (kind() != other.kind()) return false;
  switch (kind()) {
    case Kind::Bool:
      return *boolValue() == *other.boolValue();
    case Kind::Int:
      return *intValue() == *other.intValue();
    case Kind::Double:
      return *doubleValue() == *other.doubleValue();
    case Kind::String:
      return Text::equal(*string(), *other.string());
    case Kind::Array:
      return *arrayValue() == *other.arrayValue();
    case Kind::Object:
      return *object() == *other.object();
    case Kind::Null:
      return true;
  }
  return false;
}

// ---- Writing --------------------------------------------------------------

namespace {

// Thrown from any depth of the recursion to abandon the text; each public caller of write catches
// it and picks its own answer.
struct NonFinite {};

// A text that is not valid UTF-8 (a path from the disk) is written with its
// ill-formed bytes replaced, so that every text written is valid JSON.
void writeString(std::string& out, std::string_view text) {
  std::string decoded;
  if (!Text::isValidUtf8(text)) decoded = Text::decode(text);
  // For valid text decoded stays empty and s views the caller's bytes without a copy.
  const std::string_view s = decoded.empty() ? text : std::string_view(decoded);
  out += '"';
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Bytes needing no escape are left to be appended as a run. For a"b the quote at index 1
    // flushes "a" and sets runStart to 2; the final append adds "b". The unsigned c keeps UTF-8
    // bytes from 0x80 up out of the control range.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.substr(runStart, i - runStart));
    runStart = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default: {
        static const char* hex = "0123456789abcdef";
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
  }
  out.append(s.substr(runStart));
  out += '"';
}

void writeDouble(std::string& out, double d) {
  // to_chars would write inf or nan, which JSON does not have.
  if (!std::isfinite(d)) throw NonFinite{};
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
  out.append(buf, p);
}

// Appends v as it stands at nesting level indent; the caller has already placed any comma, line
// break or key before it.
void write(std::string& out, const JSON& v, int indent, bool pretty,
           const JSON::PrettyPart* part = nullptr, const JSON::Spill* spill = nullptr) {
  // Spill may empty out before any value, even between a key and its value, so nothing here may
  // remember a position in out.
  if (spill) (*spill)(out);
  // When part returns true the value is done and its children are not visited. Without a spill,
  // part receives an empty function, which it must test before calling.
  if (part && (*part)(out, v, indent, spill ? *spill : JSON::Spill())) return;
  auto newline = [&](int level) {
    out += '\n';
    out.append(static_cast<std::size_t>(level) * 2, ' ');
  };
  switch (v.kind()) {
    case JSON::Kind::Null:
      out += "null";
      break;
    case JSON::Kind::Bool:
      out += *v.boolValue() ? "true" : "false";
      break;
    case JSON::Kind::Int:
      out += std::to_string(*v.intValue());
      break;
    case JSON::Kind::Double:
      writeDouble(out, *v.doubleValue());
      break;
    case JSON::Kind::String:
      writeString(out, *v.string());
      break;
    case JSON::Kind::Array: {
      const auto& a = *v.arrayValue();
      out += '[';
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (i) out += ',';
        if (pretty) newline(indent + 1);
        write(out, a[i], indent + 1, pretty, part, spill);
      }
      // An empty array gets no line break and stays [] in pretty text too.
      if (pretty && !a.empty()) newline(indent);
      out += ']';
      break;
    }
    case JSON::Kind::Object: {
      const auto& o = *v.object();
      out += '{';
      bool first = true;
      for (const auto& [k, member] : o) {  // the map keeps keys in code-point order
        if (!first) out += ',';
        first = false;
        if (pretty) newline(indent + 1);
        writeString(out, k);
        out += pretty ? " : " : ":";
        write(out, member, indent + 1, pretty, part, spill);
      }
      if (pretty && !o.empty()) newline(indent);
      out += '}';
      break;
    }
  }
}

}  // namespace

std::string JSON::line() const {
  std::string out;
  try {
    write(out, *this, 0, false);
  } catch (const NonFinite&) {
    // The partial text is dropped whole: an array of 1 and NaN gives null, not [1,null].
    return "null";
  }
  return out;
}

std::string JSON::pretty() const {
  std::string out;
  try {
    write(out, *this, 0, true);
  } catch (const NonFinite&) {
    throw FormatError("Invalid number value (infinite or NaN) in JSON write");
  }
  out += '\n';
  return out;
}

std::string JSON::pretty(const PrettyPart& part, const Spill& spill) const {
  std::string out;
  try {
    // An empty spill becomes a null pointer, so write never calls it. Text already taken by spill
    // is not recalled if a later value throws.
    write(out, *this, 0, true, &part, spill ? &spill : nullptr);
  } catch (const NonFinite&) {
    throw FormatError("Invalid number value (infinite or NaN) in JSON write");
  }
  out += '\n';
  return out;
}

void JSON::appendPretty(std::string& out, int level) const {
  try {
    // The first line gets no indentation, as the caller has positioned it. At level 2, [1] puts 1
    // after six spaces and the closing bracket after four. On failure, out keeps what was appended
    // so far.
    write(out, *this, level, true);
  } catch (const NonFinite&) {
    throw FormatError("Invalid number value (infinite or NaN) in JSON write");
  }
}

void JSON::appendText(std::string& out, std::string_view text) {
  writeString(out, text);
}
