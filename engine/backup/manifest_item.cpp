/*
 * Converts item records to and from JSON through RecordMembers, and tells an empty item by its
 * members.
 */
#include "backup/manifest_item.h"

#include "foundation/record_members.h"

ManifestItem ManifestItem::decode(const JSON& item) {
  return RecordMembers::decode<ManifestItem>(item);
}

JSON ManifestItem::encode() const {
  return RecordMembers::encode(*this);
}

bool ManifestItem::empty() const {
  return !kind && !sha256 && !refs && !inventory && !local && !path && other.empty();
}
