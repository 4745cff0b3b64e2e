// A small backup library in a temporary folder for the retention tests:
// recovery points with their own files and manifests whose components name
// paths into this or older points.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/json.h"
#include "test_support.h"

struct TestLibrary {
  TempDir mount;
  std::string library = mount / "Halvorn Backup";

  TestLibrary() { makeDirs(library + "/Points", 0700); }

  std::string path(const std::string& relative) const { return library + "/" + relative; }

  // Writes Points/<id>/<name> with content; returns its library-relative path.
  std::string file(const std::string& id, const std::string& name, const std::string& content) {
    const std::string relative = "Points/" + id + "/" + name;
    const std::string full = path(relative);
    makeDirs(full.substr(0, full.rfind('/')), 0700);
    writeFile(full, content, 0600);
    return relative;
  }

  // Creates Points/<id> with a manifest whose components use the given
  // paths (component name to library-relative path).
  void point(const std::string& id, const std::map<std::string, std::string>& components,
             double created = 1700000000.5) {
    makeDirs(path("Points/" + id), 0700);
    JSON items = JSON(JSON::Object());
    for (const auto& [name, itemPath] : components)
      items.set(name, JSON::object({{"kind", "file"}, {"path", itemPath}}));
    writeFile(path("Points/" + id + "/manifest.json"),
              JSON::object({{"version", 2},
                            {"runID", id},
                            {"created", created},
                            {"components", std::move(items)},
                            {"metadataNotices", JSON::array()}})
                  .pretty(),
              0600);
  }

  void current(const JSON& runID) {
    writeFile(path("CURRENT.json"), JSON::object({{"runID", runID}}).pretty(), 0600);
  }

  // Allocated bytes of a library-relative path, as the summary counts them.
  std::int64_t size(const std::string& relative) const {
    struct stat st;
    if (::lstat(path(relative).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
  }
  std::int64_t size(const std::vector<std::string>& relatives) const {
    std::int64_t sum = 0;
    for (const auto& r : relatives) sum += size(r);
    return sum;
  }
  std::string manifest(const std::string& id) const { return "Points/" + id + "/manifest.json"; }
};
