/*
 * Builds, looks up and writes out content inventories held as flat entries whose keys and link
 * targets are offsets into one shared text. Entries come in through add or addMember in any order;
 * finish then sorts them, merges repeated document keys and indexes keys that are not in NFC.
 * Lookup by find needs that sorted state, while json and appendPretty walk the entries as they
 * stand. JSON that does not fit an entry's fields lies in kept_, reached by an index counted from
 * one.
 */
#include "foundation/inventory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>

#include "foundation/text.h"

namespace Files {

namespace {

const JSON noXattrs{JSON::Object()};

// Used for writing digests and for building the table that reads them, so both directions agree on
// the same lower-case digits.
constexpr char hexDigits[] = "0123456789abcdef";

void appendDigest(std::string& out, const Inventory::Entry& entry) {
  for (const std::uint8_t byte : entry.sha256) {
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 15];
  }
}

}  // namespace

bool Inventory::setDigest(Entry& entry, std::string_view hex) {
  // The value of each lower-case hexadecimal digit; 16 for any other byte.
  static constexpr auto values = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(16);
    for (int i = 0; i < 16; ++i) table[static_cast<unsigned char>(hexDigits[i])] = i;
    return table;
  }();
  // Decoding goes to a local buffer and is copied only once every digit has passed, which leaves
  // the entry unchanged on failure.
  if (hex.size() != 2 * sizeof entry.sha256) return false;
  std::uint8_t bytes[sizeof entry.sha256];
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    const std::uint8_t high = values[static_cast<unsigned char>(hex[2 * i])];
    const std::uint8_t low = values[static_cast<unsigned char>(hex[2 * i + 1])];
    // Digit values fit in the low four bits, so bit 16 marks a bad byte in either half: "a5" gives
    // 10 and 5, stored as 165, while "0g" gives 0 and 16 and is refused. Upper-case digits are
    // refused too, since digest() could not give them back.
    if ((high | low) & 16) return false;
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  std::memcpy(entry.sha256, bytes, sizeof bytes);
  return true;
}

std::string Inventory::digest(const Entry& entry) {
  std::string out;
  out.reserve(2 * sizeof entry.sha256);
  appendDigest(out, entry);
  return out;
}

Inventory Inventory::fromJSON(const JSON& document) {
  Inventory result;
  if (const JSON::Object* members = document.object())
    for (const auto& [key, value] : *members) result.addMember(key, value);
  result.finish();
  return result;
}

void Inventory::reserve(std::size_t entries) {
  entries_.reserve(entries);
}

void Inventory::clear() {
  entries_.clear();
  text_.clear();
  kept_.clear();
  members_ = false;
  nfc_.clear();
}

// The reference holds only until entries_ grows, so fill the entry before adding the next. Keys
// are stored as offsets because text_ may move as it grows: with 10 bytes packed, "a/b" gets
// offset 10 and length 3.
Inventory::Entry& Inventory::add(std::string_view key) {
  Entry& entry = entries_.emplace_back();
  entry.key = text_.size();
  entry.keyLength = static_cast<std::uint32_t>(key.size());
  text_.append(key);
  return entry;
}

void Inventory::setTarget(Entry& entry, std::string_view target) {
  entry.target = text_.size();
  entry.targetLength = static_cast<std::uint32_t>(target.size());
  text_.append(target);
}

void Inventory::setXattrs(Entry& entry, JSON xattrs) {
  const JSON::Object* object = xattrs.object();
  // An empty object leaves kept at 0, which xattrs() reads as {}. The first object stored gets
  // kept 1 and is read from kept_[0].
  if (object && object->empty()) return;
  kept_.push_back(std::move(xattrs));
  entry.kept = static_cast<std::uint32_t>(kept_.size());
}

void Inventory::addMember(std::string_view key, JSON value) {
  members_ = true;
  Entry& entry = add(key);
  // The shapes a tree gives, member for member; anything else is kept whole.
  const JSON::Object* object = value.object();
  const std::string* type = value.getString("type");
  const JSON* mode = value.get("mode");
  const JSON* xattrs = value.get("xattrs");
  const std::int64_t* modeValue = mode ? mode->intValue() : nullptr;
  // The upper bound is what the 16-bit mode field can hold; a larger or negative mode would not
  // survive the round trip, so such an entry stays JSON.
  bool compact = object && type && modeValue && *modeValue >= 0 && *modeValue <= 0xFFFF && xattrs &&
                 xattrs->isObject();
  if (compact) {
    entry.mode = static_cast<std::uint16_t>(*modeValue);
    // The member count rules out extra members: mode, type and xattrs make 3, a link's target
    // makes 4, a file's size and sha256 make 5. A directory with a fourth member is therefore kept
    // whole.
    if (*type == "directory" && object->size() == 3) {
      entry.type = Type::directory;
    } else if (*type == "link" && object->size() == 4 && value.getString("target")) {
      entry.type = Type::link;
      setTarget(entry, *value.getString("target"));
    } else if (*type == "file" && object->size() == 5 && value.getString("sha256") &&
               value.get("size") && value.get("size")->intValue() &&
               setDigest(entry, *value.getString("sha256"))) {
      entry.type = Type::file;
      entry.size = *value.get("size")->intValue();
    } else {
      compact = false;
    }
  }
  if (compact) {
    setXattrs(entry, *xattrs);
    return;
  }
  entry.type = Type::document;
  entry.target = 0;
  entry.targetLength = 0;
  kept_.push_back(std::move(value));
  entry.kept = static_cast<std::uint32_t>(kept_.size());
}

void Inventory::finish() {
  std::sort(entries_.begin(), entries_.end(),
            [&](const Entry& a, const Entry& b) { return key(a) < key(b); });
  if (members_) {
    // A document's keys met again keep the first spelling and take the last
    // value, matched as JSONObject::set matches them: the same bytes, or a
    // key whose NFC form is that of an earlier key that is not ASCII.
    bool plain = true;
    // In sorted order equal keys are neighbours, and ASCII keys are canonically equivalent only
    // when their bytes are equal, so this one pass shows whether the costlier merge can be
    // skipped.
    for (std::size_t i = 0; i < entries_.size() && plain; ++i)
      plain =
          Text::isAscii(key(entries_[i])) && (i == 0 || key(entries_[i]) != key(entries_[i - 1]));
    if (!plain) {
      // Added order is the order of the key offsets in the packed text.
      std::sort(entries_.begin(), entries_.end(),
                [](const Entry& a, const Entry& b) { return a.key < b.key; });
      // The views point into text_, which must not change until the merge is done.
      std::map<std::string_view, std::size_t> exact;
      std::map<std::string, std::size_t> byForm;  // of the keys that are not ASCII
      std::vector<Entry> merged;
      merged.reserve(entries_.size());
      for (const Entry& entry : entries_) {
        const std::string_view k = key(entry);
        std::size_t at = merged.size();
        if (const auto found = exact.find(k); found != exact.end()) {
          at = found->second;
        } else if (const auto twin = byForm.find(Text::nfc(k)); twin != byForm.end()) {
          at = twin->second;
        }
        if (at < merged.size()) {
          Entry& first = merged[at];
          const std::size_t keyOffset = first.key;
          const std::uint32_t keyLength = first.keyLength;
          // The later entry replaces every field, then the first spelling's offset and length are
          // put back. For example, "e" plus U+0301 followed by U+00E9 leaves one entry with the
          // decomposed key and the second value.
          first = entry;
          first.key = keyOffset;
          first.keyLength = keyLength;
          continue;
        }
        exact.emplace(k, at);
        if (!Text::isAscii(k)) byForm.emplace(Text::nfc(k), at);
        merged.push_back(entry);
      }
      entries_ = std::move(merged);
      std::sort(entries_.begin(), entries_.end(),
                [&](const Entry& a, const Entry& b) { return key(a) < key(b); });
    }
    members_ = false;
  }
  entries_.shrink_to_fit();
  text_.shrink_to_fit();
  kept_.shrink_to_fit();
  // A key in NFC is found by the NFC form of what is looked up; only the
  // others need the index.
  nfc_.clear();
  // The index stores positions in entries_, so it has to be built after the last sort and merge.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::string_view k = key(entries_[i]);
    if (Text::isAscii(k)) continue;
    std::string normal = Text::nfc(k);
    if (normal != k) nfc_.emplace(std::move(normal), i);
  }
}

const JSON& Inventory::xattrs(const Entry& entry) const {
  return entry.kept ? kept_[entry.kept - 1] : noXattrs;
}

JSON Inventory::entryJSON(const Entry& entry) const {
  // For a document, kept refers to the whole entry object, not to its attributes.
  if (entry.type == Type::document) return kept_[entry.kept - 1];
  JSON result = JSON::object({{"mode", static_cast<long long>(entry.mode)}});
  result.set("type", typeName(entry.type));
  if (entry.type == Type::file) {
    result.set("size", static_cast<long long>(entry.size));
    result.set("sha256", digest(entry));
  } else if (entry.type == Type::link) {
    result.set("target", target(entry));
  }
  result.set("xattrs", xattrs(entry));
  return result;
}

JSON Inventory::json() const {
  JSON result{JSON::Object()};
  JSON::Object& object = *result.object();
  for (const Entry& entry : entries_) object.set(key(entry), entryJSON(entry));
  return result;
}

void Inventory::appendPretty(std::string& out, int level, const JSON::Spill& spill) const {
  if (entries_.empty()) {
    out += "{}";
    return;
  }
  // The members of an entry in code-point order: mode, sha256, size, target,
  // type, xattrs.
  std::string inner(static_cast<std::size_t>(level + 1) * 2 + 1, ' ');
  inner.front() = '\n';
  const std::string member = inner + "  ";
  out += '{';
  bool first = true;
  for (const Entry& entry : entries_) {
    if (!first) out += ',';
    first = false;
    // Runs before each entry, the first included. No position in out is remembered across the
    // call, so spill may take away the text gathered so far.
    if (spill) spill(out);
    out += inner;
    JSON::appendText(out, key(entry));
    out += " : ";
    if (entry.type == Type::document) {
      kept_[entry.kept - 1].appendPretty(out, level + 1);
      continue;
    }
    out += '{';
    out += member;
    out += "\"mode\" : ";
    out += std::to_string(entry.mode);
    out += ',';
    if (entry.type == Type::file) {
      out += member;
      out += "\"sha256\" : \"";
      appendDigest(out, entry);
      out += "\",";
      out += member;
      out += "\"size\" : ";
      out += std::to_string(entry.size);
      out += ',';
    } else if (entry.type == Type::link) {
      out += member;
      out += "\"target\" : ";
      JSON::appendText(out, target(entry));
      out += ',';
    }
    out += member;
    out += "\"type\" : \"";
    out += typeName(entry.type);
    out += "\",";
    out += member;
    out += "\"xattrs\" : ";
    xattrs(entry).appendPretty(out, level + 2);
    out += inner;
    out += '}';
  }
  out += '\n';
  out.append(static_cast<std::size_t>(level) * 2, ' ');
  out += '}';
}

const Inventory::Entry* Inventory::find(std::string_view wanted) const {
  const auto exact = [&](std::string_view k) -> const Entry* {
    // lower_bound gives the first key not less than k, which may be a different key, hence the
    // equality test. Comparison is by bytes, which for UTF-8 is code-point order.
    const auto at =
        std::lower_bound(entries_.begin(), entries_.end(), k,
                         [&](const Entry& e, std::string_view w) { return key(e) < w; });
    return at != entries_.end() && key(*at) == k ? &*at : nullptr;
  };
  if (const Entry* found = exact(wanted)) return found;
  // Three steps cover the spellings: the bytes as given, their NFC form, then the index of keys
  // not in NFC. A stored "e" plus U+0301 is found from U+00E9 only by the last step.
  const std::string normal = Text::isAscii(wanted) ? std::string(wanted) : Text::nfc(wanted);
  if (normal != wanted)
    if (const Entry* found = exact(normal)) return found;
  const auto found = nfc_.find(normal);
  return found == nfc_.end() ? nullptr : &entries_[found->second];
}

const char* Inventory::typeName(Type type) {
  switch (type) {
    case Type::file:
      return "file";
    case Type::directory:
      return "directory";
    case Type::link:
      return "link";
    case Type::document:
      break;
  }
  // The empty name for a document lets specialFileDifference fall back to "an entry".
  return "";
}

}  // namespace Files
