/*
 * Hands both conversions to RecordMembers, which works from the members SourceEntry::members
 * visits.
 */
#include "foundation/source_entry.h"

#include "foundation/record_members.h"

SourceEntry SourceEntry::decode(const JSON& entry) {
  return RecordMembers::decode<SourceEntry>(entry);
}

JSON SourceEntry::encode() const {
  return RecordMembers::encode(*this);
}
