// One read of a backup library: its recovery points in id order, what each
// point's manifest uses and what each point stores, with allocated sizes.
// The summary and the prune plan are both computed from it.
//
// Entries are library-relative paths ("Points/<id>/…"), held once each in a
// table (canonically equal paths are one entry) and named by their index.
// Every walk is relative to an open folder and never follows a link: a link
// is an entry of its own (0 bytes) and a folder met on the way is an entry
// too (0 bytes), so a point that uses an empty folder of an older point still
// uses something of it. A regular file counts its allocated blocks × 512
// bytes; everything else counts 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/json.h"

namespace Retention {

struct LibraryPoint {
  std::string id;
  // The manifest's "created" (null without a manifest or without the key).
  JSON created;
  // Whether the point has a manifest: a regular file "manifest.json" that
  // was read. Without one the point uses nothing.
  bool hasManifest = false;
  // The entries the manifest uses, sorted by index, each once.
  std::vector<std::uint32_t> uses;
  // The sum of the allocated sizes of uses.
  std::int64_t usedSize = 0;
  // The entries stored under the point's folder (the folder included), with
  // their allocated sizes; a path that shows up twice (hard links do not)
  // counts twice.
  std::vector<std::pair<std::uint32_t, std::int64_t>> stored;
  // The sum of the sizes in stored.
  std::int64_t storedSize = 0;
};

struct Library {
  // False when there is no library folder (or a link stands in its place).
  bool exists = false;
  // "runID" of "CURRENT.json" (any JSON value), null when none.
  JSON current;
  // The entries the components of "CURRENT.json" use, as a manifest's
  // (sorted, each once; paths that could leave "Points" are passed over);
  // absent when it has no components object. Backups and restore tests go
  // by "CURRENT.json", so what it uses must stay even when the current
  // point's own manifest says otherwise.
  std::optional<std::vector<std::uint32_t>> currentUses;
  std::vector<LibraryPoint> points;  // in code-point order of their ids
  std::size_t entryCount = 0;        // the size of the entry table
};

// Reads the library folder at path. Throws the error of reading or decoding
// "CURRENT.json" or a manifest, EngineError "A recovery point has an unsafe
// path; nothing was changed" for a component path that could leave the
// library's "Points" folder, and OSError when this process runs out of
// descriptors while walking (a deep tree is never silently cut short).
Library readLibrary(const std::string& path);

// What readLibrary gives as the usedSize of the point id, when its uses are
// those of components (a manifest's "components"): found by walking only
// the paths the components name, with no table of entries. Absent whenever
// only the whole reading can give the exact answer: no library folder, no
// point folder or manifest of that id as named, a named path that cannot
// be reached as it is spelled, or names of one folder that are canonically
// equivalent. Throws EngineError for an unsafe component path and OSError
// when this process runs out of descriptors, as readLibrary does.
std::optional<std::int64_t> usedSize(const std::string& path, const std::string& id,
                                     const JSON& components);

// The index of the first point whose id is canonically equal to id.
std::optional<std::size_t> findPoint(const Library& library, const std::string& id);

}  // namespace Retention
