/*
 * Converts run records from and to JSON, handing both directions to RecordMembers.
 */
#include "backup/status_record.h"

#include "foundation/record_members.h"

StatusRecord StatusRecord::decode(const JSON& record) {
  return RecordMembers::decode<StatusRecord>(record);
}

JSON StatusRecord::encode() const {
  return RecordMembers::encode(*this);
}
