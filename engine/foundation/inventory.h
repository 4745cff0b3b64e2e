// Content inventories: what a file tree holds, entry by entry, so that a
// copy can be proved equal to its source by content and metadata.
//
// An inventory's document form is a JSON object. Its keys are "." for the root and, for
// every other entry, the path below the root with "/" between components.
// Each value is an entry object: "mode" (st_mode & 07777 from lstat),
// "type" ("link", "directory" or "file"), "target" (a link's text, not
// resolved), "size" and "sha256" (files), and "xattrs" (every extended
// attribute's name to the digest of its value; {} when there is none).
// The attribute "com.apple.provenance" is never recorded, nor the second
// name of an access control list. A tree's inventory is held compactly
// (Inventory below) and becomes JSON only where a document holds it.
//
// Three units share this header: the compact value with its JSON form
// (inventory.cpp), the walk that reads a tree (inventory_walk.cpp, with
// inventory_walk.h for the comparison's use) and the comparisons
// (inventory_compare.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/default_threads.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/json.h"

namespace Files {

inline constexpr const char* provenanceXattr = "com.apple.provenance";
inline constexpr const char* quarantineXattr = "com.apple.quarantine";

// How an inventory reads its files.
struct InventoryReading {
  // Threads that read and hash files; the entries are still described, and
  // check called, in walk order on the calling thread, so the inventory and
  // its first failure are those of a single thread.
  unsigned threads = defaultThreads();
  // The tree's data is read from the device, not the page cache: one
  // syncfs of the root's file system makes it durable, and each file's
  // cached pages are dropped just before it is read (a file on another file
  // system is fsynced first).
  bool fromDevice = false;
  // A file that cannot be opened fails with OSError of this error number;
  // 0: with unreadableFile, naming the file and the open's own error.
  int unopenedErrno = 0;
};

struct InventoryComparison {
  InventoryComparison() = default;
  InventoryComparison(bool matching, std::int64_t noticed) : matches(matching), notices(noticed) {}

  bool matches = false;
  std::int64_t notices = 0;  // common entries whose quarantine attribute differs
  // What a failure says about a mismatch: the key of the first difference
  // met and what differs there ("added" or "removed" on the second side,
  // "type", "content", "mode", "link target", "extended attributes",
  // "details", or a special file's (see specialFileDifference)); empty when
  // they match. Which difference is met first follows
  // the second side's walk. It explains the result and is no part of it:
  // == compares matches and notices.
  std::string differenceKey;
  std::string difference;
  bool operator==(const InventoryComparison& other) const {
    return matches == other.matches && notices == other.notices;
  }
};

// "<key> (<difference>)", the key shown escaped; empty when they match.
std::string describeDifference(const InventoryComparison& comparison);

// An inventory held compactly: a flat array of entries sorted by key
// (code-point order), keys and link targets packed in one text, about a
// tenth of the memory of its JSON form. An inventory read from a document
// keeps every entry exactly: an entry of another shape than the ones a tree
// gives (a member more or less, a mode out of range, a digest that is no
// lower-case hexadecimal) is kept as its JSON. json() and appendPretty() give
// the document form back, byte for byte.
class Inventory {
 public:
  enum class Type : std::uint8_t { file, directory, link, document };
  struct Entry {
    std::size_t key = 0;     // offset of the key in the packed text
    std::size_t target = 0;  // offset of a link's target
    std::int64_t size = 0;
    std::uint32_t keyLength = 0;
    std::uint32_t targetLength = 0;
    // 1 + index of the kept JSON: a non-empty "xattrs" object, or the whole
    // entry of Type::document; 0 for none ("xattrs" {}).
    std::uint32_t kept = 0;
    std::uint16_t mode = 0;
    Type type = Type::file;
    // A file's digest: the bytes its lower-case hexadecimal text spells.
    std::uint8_t sha256[32] = {};
  };
  // A digest's lower-case hexadecimal text of 64 digits in an entry's form;
  // false (entry unchanged) for any other text.
  static bool setDigest(Entry& entry, std::string_view hex);
  // The entry's digest as lower-case hexadecimal text.
  static std::string digest(const Entry& entry);
  // The "type" of an entry of the type in the JSON form; "" for document.
  static const char* typeName(Type type);

  // The inventory of a document: each member of the object is an entry
  // (members of something that is no object: none).
  static Inventory fromJSON(const JSON& document);

  std::size_t size() const { return entries_.size(); }
  std::string_view key(const Entry& entry) const {
    return {text_.data() + entry.key, entry.keyLength};
  }
  std::string_view target(const Entry& entry) const {
    return {text_.data() + entry.target, entry.targetLength};
  }
  // The "xattrs" object of an entry not of Type::document.
  const JSON& xattrs(const Entry& entry) const;
  const std::vector<Entry>& entries() const { return entries_; }
  // The entry whose key is canonically equivalent to key, or null. Of a
  // finished inventory: safe from several threads at once.
  const Entry* find(std::string_view key) const;

  // The entry object of the JSON form.
  JSON entryJSON(const Entry& entry) const;
  // The whole JSON form: the object of every key's entry object.
  JSON json() const;
  // Appends the JSON form's pretty text as it stands at nesting level of a
  // document (JSON::appendPretty of json(), without building it).
  // spill is called between entries (see JSON::pretty).
  void appendPretty(std::string& out, int level, const JSON::Spill& spill = {}) const;

  // Building, in any order: add every entry, then finish(). reserve makes
  // room for as many entries at once; clear empties the inventory and keeps
  // its room.
  void reserve(std::size_t entries);
  void clear();
  Entry& add(std::string_view key);
  void setTarget(Entry& entry, std::string_view target);
  void setXattrs(Entry& entry, JSON xattrs);
  // One member of a document's inventory, as JSONObject::set takes it: a key
  // met again (canonically) keeps its first spelling and takes the last value.
  void addMember(std::string_view key, JSON value);
  void finish();

 private:
  std::vector<Entry> entries_;
  std::string text_;
  std::vector<JSON> kept_;
  bool members_ = false;  // addMember was used: finish() merges repeated keys
  // The NFC form of every key that is not in NFC to its entry's index, made
  // by finish(): a finished inventory is only read, so several threads may
  // look keys up in it at once.
  std::map<std::string, std::size_t, std::less<>> nfc_;
};

// The inventory of the tree at root. Links are listed, never followed; a
// root that is a link, a file or missing is the only path. The whole tree is
// walked (fd-relative) before the first entry is described; check runs
// before each entry, between the hashing reads of each file on one thread,
// and every few milliseconds while results are awaited from several.
//
// Failures: the OSError of a failed lstat, listing, link read or read; the
// failure of a file that cannot be opened (see InventoryReading);
// unsupportedSpecialFile (a named pipe, socket or device); RuntimeFailure
// "File metadata changed while reading"; and, because an inventory's keys
// must name every entry exactly once, RuntimeFailure for file names that
// are not valid UTF-8 (every one of the tree, found before any entry is
// described) or two names of one folder that are canonically equivalent
// (see invalidNamesFailure and nameFailure below).
Inventory inventory(const std::string& root, const Check& check,
                    const InventoryReading& reading = {});

// compareInventories(expected, inventory(root, check, reading)), with the
// same failures, without holding the tree's inventory: each entry is
// compared as it is read and let go. A special file is no failure here but
// a difference (the tree is not what expected describes), noted as
// specialFileDifference, or as "added" where expected has no such entry.
InventoryComparison compareWithTree(const Inventory& expected, const std::string& root,
                                    const Check& check, const InventoryReading& reading = {});
// The same for the tree name inside the open folder, reached without
// following a link on the way (path names it in failures): what is compared
// is what that folder holds, whatever its path leads to now.
InventoryComparison compareWithTree(const Inventory& expected, int folder, const std::string& name,
                                    const std::string& path, const Check& check,
                                    const InventoryReading& reading = {});

// The difference a comparison notes where a tree holds a special file (mode)
// and the inventory it is compared with an entry of type expected: "<special
// type> in place of a file", "… a directory", "… a link" ("… an entry" for
// an entry of another shape), the type as specialFileType names it.
std::string specialFileDifference(mode_t mode, Inventory::Type expected);

// The extended attributes of path (not following a link): name to the
// hexadecimal digest of the value, in an object; {} when there is none.
JSON xattrs(const std::string& path);

// The names of a raw extended-attribute list (names ended by zero bytes)
// that an inventory records, in list order: empty names,
// "com.apple.provenance" and the second names of access control lists
// (FileMetadata::mirrorsAccessControlList) are left out. A name that is not
// valid UTF-8, or that is canonically equivalent to an earlier one, fails
// with RuntimeFailure naming where.
std::vector<std::string> recordedXattrNames(std::string_view list, const std::string& where);

// The failure for names of one folder that an inventory cannot hold apart:
// a name that is not valid UTF-8 (second empty) or two canonically
// equivalent names. Paths are shown with invalid bytes escaped as \xNN.
RuntimeFailure nameFailure(const std::string& first, const std::string& second = {});

// How many paths a failure names before it says how many more there are.
inline constexpr std::size_t maxNamedPaths = 20;

// The failure for the paths of names that are not valid UTF-8: "File name
// is not valid UTF-8 in source: " and the paths as shown (escaped), in
// code-point order, separated by ", ": the first maxNamedPaths of them,
// then " and <n> more" when there are more.
RuntimeFailure invalidNamesFailure(std::vector<std::string> paths);

// Two inventories match when they have the same keys and every common entry
// agrees in everything but the "com.apple.quarantine" attribute (an entry
// that is no object counts as {}, missing "xattrs" as {}); notices counts
// the common entries whose quarantine attribute differs. Never fails.
InventoryComparison compareInventories(const JSON& a, const JSON& b);
// The same for inventories held compactly.
InventoryComparison compareInventories(const Inventory& a, const Inventory& b);

}  // namespace Files
