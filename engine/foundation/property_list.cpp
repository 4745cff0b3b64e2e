/*
 * Turns a property list held in memory into the engine's JSON values by way of libplist. The
 * parsed tree has one owner for the length of a call, and a recursive walk copies each node out of
 * it, so the result does not depend on the tree.
 */
#include "foundation/property_list.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

namespace {

// Freeing the root frees its whole tree, so only the root may be given to a holder.
struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistHolder = std::unique_ptr<void, PlistFree>;

JSON convert(plist_t node, int depth) {
  // The root has depth 0 and each level adds one, which bounds the recursion on deeply nested
  // input.
  if (depth > JSON::maxDepth) return JSON();
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return JSON(value != 0);
    }
    case PLIST_UINT: {
      // The library keeps every integer in 64 bits, a negative one as its
      // two's complement: read back as signed.
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      // For example 0xFFFFFFFFFFFFFFF9 comes back as -7.
      return JSON(static_cast<long long>(static_cast<int64_t>(value)));
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return JSON(value);
    }
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      return text ? JSON(std::string(text, length)) : JSON(std::string());
    }
    case PLIST_ARRAY: {
      JSON::Array items;
      uint32_t size = plist_array_get_size(node);
      items.reserve(size);
      for (uint32_t i = 0; i < size; ++i) {
        items.push_back(convert(plist_array_get_item(node, i), depth + 1));
      }
      return JSON(std::move(items));
    }
    case PLIST_DICT: {
      JSON::Object members;
      plist_dict_iter iterator = nullptr;
      plist_dict_new_iter(node, &iterator);
      if (!iterator) return JSON(std::move(members));
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iterator, &key, &value);
        // A null key marks the end of the dictionary.
        if (!key) break;
        std::string name(key);
        // The key is a copy that the caller must free, while the value still belongs to the
        // dictionary.
        free(key);
        if (value) members.set(name, convert(value, depth + 1));
      }
      free(iterator);
      return JSON(std::move(members));
    }
    default:
      return JSON();
  }
}

}  // namespace

namespace PropertyList {

std::optional<JSON> dictionary(std::string_view bytes) {
  // libplist takes a 32-bit length, so a larger input is refused here before the cast could cut it
  // short.
  if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  // Held before the checks below, so the tree is freed on every return.
  PlistHolder holder(root);
  if (!root || plist_get_node_type(root) != PLIST_DICT) return std::nullopt;
  return convert(root, 0);
}

}  // namespace PropertyList
