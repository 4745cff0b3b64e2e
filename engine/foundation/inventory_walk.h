// The walk behind inventory() and compareWithTree(): every entry of a tree
// described in turn, each file read and hashed on whichever thread of a pool
// gets to it, and told to a sink on the calling thread in walk order.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/inventory.h"

namespace Files {

// The root of a tree: name inside the open folder at (AT_FDCWD: name is a
// path), and the path that names it in failures.
struct TreeRoot {
  int at;
  const char* name;
  const std::string& path;
};

// Told of each entry of a tree as it is described: its key, its fields
// (key and target offsets unused), a link's target and its "xattrs". Files
// come in walk order, after the entries described while they were read.
using EntrySink = std::function<void(std::string_view key, const Inventory::Entry& fields,
                                     std::string_view target, JSON xattrs)>;
// Told of a special file (a named pipe, socket or device: no inventory holds
// one) by its key and mode, in walk order; without one, such a file fails
// the walk with unsupportedSpecialFile.
using SpecialSink = std::function<void(std::string_view key, mode_t mode)>;

// Describes every entry of the tree at top to sink; the walk and failures
// of inventory(). listed (when set) is told how many entries there are once
// the tree is listed, before the first is described; special (when set) of
// each special file. A failure leaves the entries told before it told.
void describeTree(const TreeRoot& top, const Check& check, const InventoryReading& reading,
                  const EntrySink& sink, const std::function<void(std::size_t)>& listed = {},
                  const SpecialSink& special = {});

// Adds an entry as describeTree tells it to inventory (not finished).
Inventory::Entry& addDescribed(Inventory& inventory, std::string_view key,
                               const Inventory::Entry& fields, std::string_view target,
                               JSON xattrs);

}  // namespace Files
