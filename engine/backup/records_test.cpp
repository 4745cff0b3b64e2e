// The typed records keep the bytes of what they read: a document decoded
// record by record and encoded again is written as the very text it was,
// key order, number forms and escaping included, whatever its records hold.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backup/manifest_item.h"
#include "backup/status_record.h"
#include "foundation/json.h"
#include "foundation/source_entry.h"

namespace {

using EachRecord = std::function<void(JSON& document, const std::function<void(JSON&)>& each)>;

// The text of the document as the engine writes it, and the text of the
// same document once each of its records (found by records) was decoded and
// encoded again by roundTrip.
std::pair<std::string, std::string> rewritten(const std::string& source, const EachRecord& records,
                                              const std::function<JSON(const JSON&)>& roundTrip) {
  JSON document = JSON::parse(source);
  const std::string written = document.pretty();
  int seen = 0;
  records(document, [&](JSON& record) {
    record = roundTrip(record);
    ++seen;
  });
  EXPECT_GT(seen, 0);
  return {written, document.pretty()};
}

// The records of a list under key, or of every member of an object there.
EachRecord under(const char* key) {
  return [key](JSON& document, const std::function<void(JSON&)>& each) {
    JSON& records = *document.get(key);
    if (JSON::Array* list = records.arrayValue()) {
      for (JSON& record : *list) each(record);
      return;
    }
    std::vector<std::string> names;
    for (const auto& [name, record] : *records.object()) names.push_back(name);
    for (const std::string& name : names) each(*records.get(name));
  };
}

TEST(Records, AManifestsItemsAreWrittenBackByteForByte) {
  const std::string manifest = R"json({
    "version": 2, "runID": "20251218T070000Z-0123456789", "created": 1766041200.123456,
    "metadataNotices": ["Docs: quarantine metadata differs on 1 entries; security attributes left intact"],
    "components": {
      "Docs": {"kind": "directory", "path": "Points/20251218T070000Z-0123456789/00 Docs/Docs",
               "inventory": {".": {"type": "dir", "mode": 448, "mtime": 1766041000.5},
                             "a.txt": {"type": "file", "mode": 384, "size": 5, "mtime": 1766041000,
                                       "sha256": "8ed3f6ad685b959ead7022518e1af76cd816f8e8ec7ccdda1ed4018e8f2223f8",
                                       "xattrs": {"com.apple.quarantine": "0081;\u00e9\"\\/"}}}},
      "Vault": {"kind": "file", "sha256": "a3f5", "path": "Points/20251218T070000Z-0123456789/01 Vault/Vault.img"},
      "Code": {"kind": "file", "sha256": "b4c6", "path": "Points/p/02 Code/Code.tar.gz",
               "refs": {"a.git": {"refs": ["refs/heads/main 1111"], "head": "1111"}}},
      "Odd": {"kind": 5, "sha256": null, "path": ["Points"], "local": "/tmp/stage/x",
              "refs": "none", "inventory": [], "note": {"b": 1e300, "a": -0.5, "c": 9007199254740993}},
      "Empty": {},
      "Caf\u00e9": {"kind": "file", "sha256": "c5d7", "path": "Points/p/03 Caf\u00e9/\u0001.img"}
    }
  })json";
  const auto [written, again] = rewritten(manifest, under("components"), [](const JSON& item) {
    return ManifestItem::decode(item).encode();
  });
  EXPECT_EQ(again, written);
}

TEST(Records, RunRecordsAreWrittenBackByteForByte) {
  const std::string records = R"json({"records": [
    {"runID": "20251218T070000Z-0123456789", "started": 1766041200.25, "status": "partial",
     "stage": "Backup incomplete", "detail": "Docs: \"caf\u00e9\" \\ / \u0001",
     "components": {"Docs": "staged", "Vault": "verified"}, "pid": 4242, "canCancel": false,
     "updated": 1766041300.5, "finished": 1766041301, "order": ["Vault", "Docs"],
     "spaceWarning": "Drive space low", "cleanupError": "Local cleanup incomplete: OSError (errno 13)",
     "stagingCleanup": "removed", "metadataNotices": ["n"], "restoredFiles": ["/s/Restore Tests/x"]},
    {"runID": 7, "started": 1700000000, "status": null, "stage": ["Copying"], "detail": 3,
     "components": {"Docs": 1}, "pid": 12.5, "canCancel": "yes", "updated": 9007199254740993,
     "finished": "never", "order": ["A", 2], "spaceWarning": false, "cleanupError": {},
     "stagingCleanup": 0, "metadataNotices": "x", "restoredFiles": [null], "extra": {"z": [1, 2.5]}},
    {}
  ]})json";
  const auto [written, again] = rewritten(records, under("records"), [](const JSON& record) {
    return StatusRecord::decode(record).encode();
  });
  EXPECT_EQ(again, written);

  const JSON parsed = JSON::parse(records);
  const JSON::Array& read = *parsed.get("records")->arrayValue();
  // What a run writes is read back into its fields, nothing left over.
  const StatusRecord run = StatusRecord::decode(read[0]);
  EXPECT_TRUE(run.other.empty());
  EXPECT_EQ(run.pid, 4242);
  EXPECT_EQ(run.finished, 1766041301.0);
  EXPECT_EQ(run.order, (std::vector<std::string>{"Vault", "Docs"}));
  // A member of another case, or a number that reads back as another text,
  // is kept as read.
  const StatusRecord foreign = StatusRecord::decode(read[1]);
  EXPECT_FALSE(foreign.runID || foreign.status || foreign.components || foreign.pid ||
               foreign.canCancel || foreign.updated || foreign.order || foreign.restoredFiles);
  // 1700000000 as a number of seconds would be written "1.7e+09".
  EXPECT_FALSE(foreign.started);
  EXPECT_EQ(foreign.other.size(), 17u);
}

TEST(Records, SourceEntriesAreWrittenBackByteForByte) {
  const std::string settings = R"json({
    "drives": [{"uuid": "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01", "name": "Backup A"}],
    "sources": [
      {"name": "Docs", "type": "folder", "path": "/home/a/Docs", "enabled": true},
      {"name": "Code", "type": "git", "path": "/home/a/git", "repos": ["a.git", "b.git"],
       "enabled": 0, "note": "kept"},
      {"name": 5, "type": ["folder"], "path": null, "repos": null, "enabled": "no", "_slug": 1},
      {"name": "Caf\u00e9 \"q\"", "type": "image", "path": "/v.dmg", "_slug": "00 Caf_ _q_"},
      {}
    ]
  })json";
  const auto [written, again] = rewritten(settings, under("sources"), [](const JSON& entry) {
    return SourceEntry::decode(entry).encode();
  });
  EXPECT_EQ(again, written);
}

TEST(Records, ChangedFieldsReplaceWhatWasReadInTheirPlace) {
  // A record of an earlier engine, with a member of another case.
  StatusRecord record = StatusRecord::decode(JSON::parse(
      R"json({"status": "running", "finished": "never", "zeta": 1, "alpha": [2]})json"));
  record.status = "interrupted";
  record.finished = 1766041200.5;
  record.canCancel = false;
  EXPECT_EQ(record.encode().line(),
            R"json({"alpha":[2],"canCancel":false,"finished":1766041200.5,)json"
            R"json("status":"interrupted","zeta":1})json");

  ManifestItem item = ManifestItem::decode(
      JSON::parse(R"json({"kind": "file", "local": "/s/01 Vault/Vault.img", "sha256": "ab"})json"));
  item.local.reset();
  item.path = "Points/p/01 Vault/Vault.img";
  EXPECT_EQ(item.encode().line(),
            R"json({"kind":"file","path":"Points/p/01 Vault/Vault.img","sha256":"ab"})json");
}

}  // namespace
