// Recovery-point documents ("manifest.json", "CURRENT.json" and its copies
// in "History") read and written without a tree of every folder's inventory.
//
// In memory a document keeps its shape, except that the "inventory" object
// of each component is held compactly beside it (Manifest::Inventories), an
// empty object standing in its place in the item. part() writes the
// document with every held inventory back in its place: the bytes are those
// of JSON::pretty() of the whole document.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "backup/manifest_item.h"
#include "foundation/inventory.h"
#include "foundation/json.h"

namespace Manifest {

// Compact inventories by component name (canonical equivalence).
class Inventories {
 public:
  // The inventory held for the named component, or null.
  std::shared_ptr<const Files::Inventory> find(std::string_view name) const;
  void set(std::string_view name, std::shared_ptr<const Files::Inventory> inventory);

 private:
  std::map<std::string, std::shared_ptr<const Files::Inventory>, std::less<>> byName_;
};

// A document read with its components' inventories held apart.
struct Document {
  JSON json;
  Inventories inventories;
};

// Reads the bytes of the document at path as Settings::parseDocument does
// (the same refusals: FormatError naming the file), each object under
// "components" / <name> / "inventory" held compactly. The bytes are let go
// as soon as they are read, before the inventories are put in order.
Document parse(std::string bytes, const std::string& path);
// JSON::parse of a document, leaving out every "components" / <name> /
// "inventory" object, for readers that need only the rest.
JSON parseWithoutInventories(std::string_view bytes);

// The writer of document's pretty text that puts the inventories held for
// its "components" in their places (see JSON::pretty). Valid while document
// and inventories are unchanged.
JSON::PrettyPart part(const JSON& document, const Inventories& inventories);

// The inventory of the named component's item: the one held for it, else
// the item's own "inventory" object (none: the empty inventory).
std::shared_ptr<const Files::Inventory> inventoryOf(const ManifestItem& item, std::string_view name,
                                                    const Inventories& inventories);

}  // namespace Manifest
