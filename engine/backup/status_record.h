// StatusRecord: one run record ("status.json" in the state folder, and its
// copy "history/<run id>.json"), as the engine writes it and reads it back:
//   "runID"            the run id
//   "started"          seconds since 1970 at the run's start
//   "status"           "running", then the run's final status word
//   "stage", "detail"  the last event's texts
//   "components"       component name to its state ("staged", "unchanged",
//                      "verified")
//   "pid"              the engine's process id
//   "canCancel"        false while publishing and once the run ended
//   "updated"          seconds since 1970 at the last event
//   "finished"         seconds since 1970 at the end
//   "order"            the enabled sources' names in configuration order
//   "spaceWarning", "cleanupError", "stagingCleanup"   texts
//   "metadataNotices", "restoredFiles"                 lists of texts
//
// decode() takes each member only when it has its JSON case (a number only
// when it is written back as the same text, a list or map only when all
// its values are texts); every other member, and one of another case, is
// kept as read in `other` (see RecordMembers). encode() gives back exactly the object decode()
// read, so a record of an earlier engine keeps its bytes where nothing changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/json.h"

struct StatusRecord {
  std::optional<std::string> runID = std::nullopt;
  std::optional<double> started = std::nullopt;
  std::optional<std::string> status = std::nullopt;
  std::optional<std::string> stage = std::nullopt;
  std::optional<std::string> detail = std::nullopt;
  std::optional<JSON::Object> components = std::nullopt;  // every value a text
  std::optional<std::int64_t> pid = std::nullopt;
  std::optional<bool> canCancel = std::nullopt;
  std::optional<double> updated = std::nullopt;
  std::optional<double> finished = std::nullopt;
  std::optional<std::vector<std::string>> order = std::nullopt;
  std::optional<std::string> spaceWarning = std::nullopt;
  std::optional<std::string> cleanupError = std::nullopt;
  std::optional<std::string> stagingCleanup = std::nullopt;
  std::optional<std::vector<std::string>> metadataNotices = std::nullopt;
  std::optional<std::vector<std::string>> restoredFiles = std::nullopt;
  JSON::Object other = {};  // every member not above, as read

  // The record in a run record document; a value that is no object decodes
  // as the empty record.
  static StatusRecord decode(const JSON& record);
  JSON encode() const;

  template <class Self, class Visit>
  static void members(Self& record, Visit&& visit) {
    visit("runID", record.runID);
    visit("started", record.started);
    visit("status", record.status);
    visit("stage", record.stage);
    visit("detail", record.detail);
    visit("components", record.components);
    visit("pid", record.pid);
    visit("canCancel", record.canCancel);
    visit("updated", record.updated);
    visit("finished", record.finished);
    visit("order", record.order);
    visit("spaceWarning", record.spaceWarning);
    visit("cleanupError", record.cleanupError);
    visit("stagingCleanup", record.stagingCleanup);
    visit("metadataNotices", record.metadataNotices);
    visit("restoredFiles", record.restoredFiles);
  }
};
