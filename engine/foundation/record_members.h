// The decode and encode of the engine's typed records (SourceEntry,
// ManifestItem, StatusRecord): each names its members once, as
//   template <class Self, class Visit> static void members(Self& record, Visit&& visit)
// calling visit(key, field) for every field, and keeps every other member
// in `JSON::Object other`.
//
// decode() takes a member into its field only when the value has the
// field's case: a text (std::string), any value (JSON), a number that an
// encode writes back as the same text (double), an int (std::int64_t), a
// bool, a list of texts (std::vector<std::string>), an object whose values
// are all texts (JSON::Object). Every other member, and one of another
// case, is kept as read in `other`, so that encode() gives back exactly the
// object decode() read: the same members with the same values, hence the
// same text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.h"

namespace RecordMembers {

// Reads value into the field when it has the field's case (see above).
bool read(const JSON& value, std::optional<std::string>& field);
bool read(const JSON& value, std::optional<JSON>& field);
bool read(const JSON& value, std::optional<double>& field);
bool read(const JSON& value, std::optional<std::int64_t>& field);
bool read(const JSON& value, std::optional<bool>& field);
bool read(const JSON& value, std::optional<std::vector<std::string>>& field);
bool read(const JSON& value, std::optional<JSON::Object>& field);

// A field's value as a member.
JSON written(const std::string& value);
JSON written(const JSON& value);
JSON written(double value);
JSON written(std::int64_t value);
JSON written(bool value);
JSON written(const std::vector<std::string>& value);
JSON written(const JSON::Object& value);

// The record in json; a value that is no object decodes as the empty record.
template <class Record>
Record decode(const JSON& json) {
  Record record;
  const JSON::Object* members = json.object();
  if (!members) return record;
  for (const auto& member : *members) {
    // Named apart: clang does not capture structured bindings in lambdas.
    const std::string& key = member.first;
    const JSON& value = member.second;
    bool taken = false;
    Record::members(record, [&](std::string_view name, auto& field) {
      if (!taken && key == name) taken = read(value, field);
    });
    if (!taken) record.other.set(key, value);
  }
  return record;
}

template <class Record>
JSON encode(const Record& record) {
  JSON::Object members = record.other;
  Record::members(record, [&](std::string_view name, const auto& field) {
    if (field) members.set(name, written(*field));
  });
  return JSON(std::move(members));
}

}  // namespace RecordMembers
