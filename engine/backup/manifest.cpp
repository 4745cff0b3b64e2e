/*
 * Splits a manifest into a JSON document and compact inventories while it is parsed, and joins the
 * two again while it is printed. parse() hands the parser a Gather that catches inventory members
 * as they are read, then ties each result to its component and leaves an empty object there.
 * part() recognises those objects by address. The maps keyed by component name go through
 * nameForm(), so storing and looking up agree on equivalent spellings.
 */
#include "backup/manifest.h"

#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/settings.h"
#include "foundation/text.h"

namespace Manifest {

namespace {

// ASCII text is already in normal form, so only other names pay for Text::nfc.
std::string nameForm(std::string_view name) {
  return Text::isAscii(name) ? std::string(name) : Text::nfc(name);
}

bool isComponent(const std::vector<std::string_view>& path) {
  return path.size() == 2 && path[0] == "components";
}

bool isInventory(const std::vector<std::string_view>& path) {
  return path.size() == 3 && path[0] == "components" && path[2] == "inventory";
}

// Gathers each component's inventory member by member. A component met
// again (the last of equal keys wins in JSON) starts afresh.
class Gather : public JSON::Diversion {
 public:
  bool wants(const std::vector<std::string_view>& path) override {
    if (isComponent(path)) building_.erase(nameForm(path[1]));
    if (!isInventory(path)) return false;
    // Assigning empties what an earlier "inventory" of the same component left: {"x": 1} followed
    // by {"y": 2} keeps only y.
    building_[nameForm(path[1])] = Files::Inventory();
    return true;
  }
  void member(const std::vector<std::string_view>& path, std::string key, JSON value) override {
    building_[nameForm(path[1])].addMember(key, std::move(value));
  }

  std::map<std::string, Files::Inventory> building_;
};

class Skip : public JSON::Diversion {
 public:
  bool wants(const std::vector<std::string_view>& path) override { return isInventory(path); }
  void member(const std::vector<std::string_view>&, std::string, JSON) override {}
};

}  // namespace

std::shared_ptr<const Files::Inventory> Inventories::find(std::string_view name) const {
  const auto found = byName_.find(nameForm(name));
  return found == byName_.end() ? nullptr : found->second;
}

void Inventories::set(std::string_view name, std::shared_ptr<const Files::Inventory> inventory) {
  byName_[nameForm(name)] = std::move(inventory);
}

Document parse(std::string bytes, const std::string& path) {
  Gather gather;
  Document document{Settings::parseDocument(bytes, path, gather), {}};
  if (gather.building_.empty()) return document;
  // Each inventory goes back to the component it was read from. Where that
  // is not plain (components that are no object, names met twice, an
  // inventory that is no object after one that was), the document is read
  // whole instead: rare, and never worth a doubt about what it holds.
  JSON* components = document.json.get("components");
  bool plain = components && components->isObject();
  if (plain) {
    // Two members of one form would compete for the single inventory gathered under it, so a
    // failed insert rules out the plain way.
    std::set<std::string> forms;
    for (const auto& [name, item] : *components->object())
      plain = plain && forms.insert(nameForm(name)).second;
  }
  std::vector<JSON*> places;
  for (auto& [form, inventory] : gather.building_) {
    JSON* item = plain ? components->get(form) : nullptr;
    // A caught inventory leaves no member in the item. One found here is a later value, such as 7
    // after {"x": 1}, which has to win.
    plain = item && item->isObject() && !item->get("inventory");
    if (!plain) break;
    places.push_back(item);
  }
  if (!plain) return {Settings::parseDocument(bytes, path), {}};
  // Swapping frees the buffer, where clear() could keep its capacity. The bytes are needed until
  // here, as the fallback above parses them again.
  std::string().swap(bytes);
  std::size_t i = 0;
  // The same map is walked in the same order as above, so places[i] belongs to this inventory.
  for (auto& [form, inventory] : gather.building_) {
    inventory.finish();
    places[i++]->set("inventory", JSON(JSON::Object()));
    document.inventories.set(form, std::make_shared<const Files::Inventory>(std::move(inventory)));
  }
  return document;
}

JSON parseWithoutInventories(std::string_view bytes) {
  Skip skip;
  return JSON::parse(bytes, skip);
}

JSON::PrettyPart part(const JSON& document, const Inventories& inventories) {
  // Keys are addresses of values inside document, while the shared pointers keep the inventories
  // alive for the returned writer.
  std::unordered_map<const JSON*, std::shared_ptr<const Files::Inventory>> places;
  if (const JSON* components = document.get("components"); components && components->object()) {
    for (const auto& [name, item] : *components->object()) {
      const JSON* place = item.get("inventory");
      if (!place) continue;
      if (auto inventory = inventories.find(name)) places.emplace(place, std::move(inventory));
    }
  }
  return [places = std::move(places)](std::string& out, const JSON& value, int level,
                                      const JSON::Spill& spill) {
    if (places.empty()) return false;
    const auto found = places.find(&value);
    if (found == places.end()) return false;
    found->second->appendPretty(out, level, spill);
    return true;
  };
}

std::shared_ptr<const Files::Inventory> inventoryOf(const ManifestItem& item, std::string_view name,
                                                    const Inventories& inventories) {
  if (auto held = inventories.find(name)) return held;
  const bool own = item.inventory && item.inventory->isObject();
  return std::make_shared<const Files::Inventory>(
      Files::Inventory::fromJSON(own ? *item.inventory : JSON(JSON::Object{})));
}

}  // namespace Manifest
