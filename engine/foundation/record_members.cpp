/*
 * Converts between JSON values and the typed fields of records, with one overload of read and one
 * of written for each field type. A read either fills the field and returns true, or returns false
 * and leaves the field untouched. decode() relies on that answer to put a refused member into the
 * record's other members, so a value must be refused rather than bent to fit.
 */
#include "foundation/record_members.h"

namespace RecordMembers {

bool read(const JSON& value, std::optional<std::string>& field) {
  const std::string* text = value.string();
  if (!text) return false;
  field = *text;
  return true;
}

// Takes any value, null included, so a present null member still sets the field and is written
// back.
bool read(const JSON& value, std::optional<JSON>& field) {
  field = value;
  return true;
}

bool read(const JSON& value, std::optional<double>& field) {
  // An int too large for a double, or a whole number that the shortest form
  // writes otherwise (1700000000 as "1.7e+09"), stays as read.
  const std::optional<double> number = value.number();
  // Comparing the written texts, not the numbers, is what guarantees that encode() gives the same
  // text again.
  if (!number || JSON(*number).line() != value.line()) return false;
  field = number;
  return true;
}

bool read(const JSON& value, std::optional<std::int64_t>& field) {
  const std::int64_t* number = value.intValue();
  if (!number) return false;
  field = *number;
  return true;
}

bool read(const JSON& value, std::optional<bool>& field) {
  const bool* flag = value.boolValue();
  if (!flag) return false;
  field = *flag;
  return true;
}

bool read(const JSON& value, std::optional<std::vector<std::string>>& field) {
  const JSON::Array* items = value.arrayValue();
  if (!items) return false;
  // Gathered apart from the field, so a list such as ["a", 1] is refused whole and leaves no
  // half-filled field.
  std::vector<std::string> texts;
  for (const JSON& item : *items) {
    const std::string* text = item.string();
    if (!text) return false;
    texts.push_back(*text);
  }
  field = std::move(texts);
  return true;
}

bool read(const JSON& value, std::optional<JSON::Object>& field) {
  const JSON::Object* members = value.object();
  if (!members) return false;
  // All members are checked before the copy, for the same reason: one value that is no text
  // refuses the object.
  for (const auto& [key, member] : *members) {
    if (!member.isString()) return false;
  }
  field = *members;
  return true;
}

JSON written(const std::string& value) {
  return JSON(value);
}

JSON written(const JSON& value) {
  return value;
}

JSON written(double value) {
  return JSON(value);
}

JSON written(std::int64_t value) {
  // The cast settles on long long whatever type std::int64_t is on the platform.
  return JSON(static_cast<long long>(value));
}

JSON written(bool value) {
  return JSON(value);
}

JSON written(const std::vector<std::string>& value) {
  JSON::Array items;
  for (const std::string& text : value) items.emplace_back(text);
  return JSON(std::move(items));
}

JSON written(const JSON::Object& value) {
  return JSON(value);
}

}  // namespace RecordMembers
