// ManifestItem: one component's item record, as a recovery point's manifest
// holds it ("components" / <name>) and as a source copy stages it:
//   "kind"       "file" (a disk image, a Git archive) or "directory"
//   "sha256"     the digest of a file item
//   "refs"       a Git archive's reference record of each mirror (GitRefs)
//   "inventory"  a folder item's inventory (held apart, see Manifest)
//   "local"      the staged copy on the internal disk, until it is published
//   "path"       its copy in the library: "Points/<run id>/<slug>/<name>"
//
// decode() takes the texts ("kind", "sha256", "local", "path") only when
// they are texts, and "refs" and "inventory" whatever they hold; every other
// member, and a text member that holds no text, is kept as read in `other`
// (see RecordMembers). encode() gives back exactly the object decode() read,
// so an item carried from one point to the next keeps its bytes.
#pragma once

#include <optional>
#include <string>

#include "foundation/json.h"

struct ManifestItem {
  std::optional<std::string> kind = std::nullopt;
  std::optional<std::string> sha256 = std::nullopt;
  std::optional<JSON> refs = std::nullopt;       // an object when it is a Git archive's
  std::optional<JSON> inventory = std::nullopt;  // an object when it is a folder's
  std::optional<std::string> local = std::nullopt;
  std::optional<std::string> path = std::nullopt;
  JSON::Object other = {};  // every member not above, as read

  // The item of a manifest's component; a value that is no object decodes
  // as the empty item.
  static ManifestItem decode(const JSON& item);
  JSON encode() const;

  // Whether the item has no member at all (an item that is no object, or {}).
  bool empty() const;

  template <class Self, class Visit>
  static void members(Self& item, Visit&& visit) {
    visit("kind", item.kind);
    visit("sha256", item.sha256);
    visit("refs", item.refs);
    visit("inventory", item.inventory);
    visit("local", item.local);
    visit("path", item.path);
  }
  // The kind, the empty text when it has none.
  std::string kindText() const { return kind.value_or(std::string()); }
  // The file's digest, or null when it has none.
  const std::string* digest() const { return sha256 ? &*sha256 : nullptr; }
  // The Git archive's reference records, or null when "refs" holds no object.
  const JSON* gitRefs() const { return refs && refs->isObject() ? &*refs : nullptr; }
};
