#include "foundation/inventory.h"

#include <fcntl.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/files.h"
#include "foundation/inventory_walk.h"
#include "foundation/text.h"

namespace Files {

namespace {

const JSON::Object noMembers;

const JSON::Object& membersOf(const JSON& value) {
  return value.object() ? *value.object() : noMembers;
}

// The quarantine attribute differs (a notice), and whether every other
// attribute agrees.
struct XattrsComparison {
  bool quarantineDiffers;
  bool othersEqual;
};

XattrsComparison compareXattrs(const JSON::Object& lx, const JSON::Object& rx) {
  const JSON* lq = lx.find(quarantineXattr);
  const JSON* rq = rx.find(quarantineXattr);
  XattrsComparison result{(lq == nullptr) != (rq == nullptr) || (lq && !(*lq == *rq)), true};
  if (lx.size() - (lq ? 1 : 0) != rx.size() - (rq ? 1 : 0)) {
    result.othersEqual = false;
    return result;
  }
  for (const auto& [name, value] : lx) {
    if (Text::equal(name, quarantineXattr)) continue;
    const JSON* other = rx.find(name);
    if (!other || !(*other == value)) {
      result.othersEqual = false;
      break;
    }
  }
  return result;
}

// Adds the comparison of two entries of one key: a notice when their
// quarantine attribute differs, a mismatch when anything else does.
void compareEntries(const JSON& leftValue, const JSON& rightValue, InventoryComparison& result) {
  const JSON::Object& l = membersOf(leftValue);
  const JSON::Object& r = membersOf(rightValue);
  const auto attributesOf = [](const JSON::Object& entry) -> const JSON::Object& {
    const JSON* x = entry.find("xattrs");
    return x ? membersOf(*x) : noMembers;
  };
  const XattrsComparison xattrs = compareXattrs(attributesOf(l), attributesOf(r));
  if (xattrs.quarantineDiffers) ++result.notices;
  if (!result.matches) return;

  // Every member but "xattrs" equal, and the attributes equal without quarantine.
  const auto membersBesides = [](const JSON::Object& o, std::string_view skip) {
    return o.size() - (o.contains(skip) ? 1 : 0);
  };
  bool same = xattrs.othersEqual && membersBesides(l, "xattrs") == membersBesides(r, "xattrs");
  for (const auto& [name, value] : l) {
    if (!same) break;
    if (Text::equal(name, "xattrs")) continue;
    const JSON* other = r.find(name);
    same = other && *other == value;
  }
  if (!same) result.matches = false;
}

// Notes the first difference of a comparison.
void noteDifference(InventoryComparison& result, std::string_view key, const char* what) {
  result.matches = false;
  if (!result.difference.empty()) return;
  result.differenceKey = std::string(key);
  result.difference = what;
}

// The same for an entry of each of two compact inventories, without their
// JSON form when neither is kept as a document.
void compareEntries(const Inventory& a, const Inventory::Entry& l, const Inventory& b,
                    const Inventory::Entry& r, InventoryComparison& result) {
  using Type = Inventory::Type;
  if (l.type == Type::document || r.type == Type::document) {
    const bool before = result.matches;
    compareEntries(a.entryJSON(l), b.entryJSON(r), result);
    if (before && !result.matches) {
      result.matches = true;
      noteDifference(result, b.key(r), "details");
    }
    return;
  }
  const XattrsComparison xattrs = compareXattrs(membersOf(a.xattrs(l)), membersOf(b.xattrs(r)));
  if (xattrs.quarantineDiffers) ++result.notices;
  if (!result.matches) return;
  const char* what = nullptr;
  if (l.type != r.type)
    what = "type";
  else if (l.type == Type::file &&
           (l.size != r.size || std::memcmp(l.sha256, r.sha256, sizeof l.sha256) != 0))
    what = "content";
  else if (l.type == Type::link && !Text::equal(a.target(l), b.target(r)))
    what = "link target";
  else if (l.mode != r.mode)
    what = "mode";
  else if (!xattrs.othersEqual)
    what = "extended attributes";
  if (what) noteDifference(result, b.key(r), what);
}

}  // namespace

// Each comparison pairs the entries of canonically equivalent keys. Both
// sides' keys are distinct up to canonical equivalence, so equal sizes and a
// partner for every key of one side mean the same keys.

std::string describeDifference(const InventoryComparison& comparison) {
  if (comparison.difference.empty()) return "";
  return Text::printable(comparison.differenceKey) + " (" + comparison.difference + ")";
}

InventoryComparison compareInventories(const JSON& a, const JSON& b) {
  const JSON::Object& left = membersOf(a);
  const JSON::Object& right = membersOf(b);
  InventoryComparison result{left.size() == right.size(), 0};
  for (const auto& [key, leftValue] : left) {
    const JSON* rightValue = right.find(key);
    if (!rightValue) {
      result.matches = false;
      continue;
    }
    compareEntries(leftValue, *rightValue, result);
  }
  return result;
}

InventoryComparison compareInventories(const Inventory& a, const Inventory& b) {
  InventoryComparison result{true, 0};
  for (const Inventory::Entry& entry : a.entries()) {
    const Inventory::Entry* other = b.find(a.key(entry));
    if (!other) {
      noteDifference(result, a.key(entry), "removed");
      continue;
    }
    compareEntries(a, entry, b, *other, result);
  }
  if (a.size() != b.size()) {
    result.matches = false;
    if (result.difference.empty())
      for (const Inventory::Entry& entry : b.entries())
        if (!a.find(b.key(entry))) {
          noteDifference(result, b.key(entry), "added");
          break;
        }
  }
  return result;
}

std::string specialFileDifference(mode_t mode, Inventory::Type expected) {
  const char* type = Inventory::typeName(expected);
  return std::string(specialFileType(mode)) + " in place of " +
         (*type ? std::string("a ") + type : std::string("an entry"));
}

InventoryComparison compareWithTree(const Inventory& expected, const std::string& root,
                                    const Check& check, const InventoryReading& reading) {
  return compareWithTree(expected, AT_FDCWD, root, root, check, reading);
}

InventoryComparison compareWithTree(const Inventory& expected, int folder, const std::string& name,
                                    const std::string& path, const Check& check,
                                    const InventoryReading& reading) {
  InventoryComparison result{true, 0};
  // Which entries of expected the tree has, so that one it lacks can be named.
  std::vector<bool> found(expected.size(), false);
  // The partner of an entry of the tree in expected, marked found; null
  // (the entry noted as added) when there is none.
  const auto partnerOf = [&](std::string_view key) {
    const Inventory::Entry* partner = expected.find(key);
    if (partner) {
      found[static_cast<std::size_t>(partner - expected.entries().data())] = true;
    } else {
      noteDifference(result, key, "added");
    }
    return partner;
  };
  // One entry at a time, in a scratch inventory of its own.
  Inventory one;
  describeTree(
      {folder, name.c_str(), path}, check, reading,
      [&](std::string_view key, const Inventory::Entry& fields, std::string_view target,
          JSON xattrs) {
        const Inventory::Entry* partner = partnerOf(key);
        if (!partner) return;
        one.clear();
        const Inventory::Entry& entry = addDescribed(one, key, fields, target, std::move(xattrs));
        compareEntries(expected, *partner, one, entry, result);
      },
      {},
      [&](std::string_view key, mode_t mode) {
        // Never a match: the copy is damaged there, whatever the entry was.
        if (const Inventory::Entry* partner = partnerOf(key))
          noteDifference(result, key, specialFileDifference(mode, partner->type).c_str());
      });
  for (std::size_t i = 0; i < found.size(); ++i)
    if (!found[i]) {
      noteDifference(result, expected.key(expected.entries()[i]), "removed");
      break;
    }
  return result;
}

}  // namespace Files
