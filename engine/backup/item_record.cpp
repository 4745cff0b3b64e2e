/*
 * Reads record fields leniently, with empty values for absent ones.
 */
#include "backup/item_record.h"

namespace ItemRecord {

std::string text(const JSON& object, std::string_view key) {
  const std::string* value = object.getString(key);
  return value ? *value : std::string();
}

const JSON& inventory(const JSON& item) {
  // Static because the caller gets a reference that must outlive the call.
  static const JSON empty = JSON(JSON::Object{});
  const JSON* value = item.get("inventory");
  return value && value->isObject() ? *value : empty;
}

}  // namespace ItemRecord
