// What a recovery point's manifest records of an item, in the form the
// restorer checks a restored copy against.
#pragma once

#include "manifest_item.h"
#include "restorer.h"

// The entries recorded of the entry `below` inside `item` ("" for the item
// itself, else a path below a folder item with "/" between its pieces),
// keyed by their paths below that entry. A folder item gives the entries of
// its inventory (none without one); any other item gives itself as a file
// with the manifest's digest, and nothing below it.
Restorer::Recorded recordedEntries(const ManifestItem& item, const QString& below);
