// The setting of the end-to-end tests: halvorn-engine-sim with one encrypted
// external drive. One temporary folder holds HOME (and so the global lock),
// the state folder, the volumes file, the drive (a plain folder, or whatever
// a test mounts there before trusting it) and the sources; nothing outside it
// is touched.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/json.h"
#include "test_support.h"

// "<what missing>". Built by appending: GCC 12 at -O3 reports a false
// -Wrestrict inside libstdc++ for a literal + a temporary string.
inline std::string missingText(const char* what) {
  return std::string("<").append(what).append(" missing>");
}

// The text under key, or "<key missing>".
inline std::string text(const JSON& object, const char* key) {
  const std::string* value = object.getString(key);
  return value ? *value : missingText(key);
}

class SimDrive {
 public:
  static inline const std::string uuid = "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01";

  // Makes the drive folder and the volumes file, in which the drive is an
  // unlocked, encrypted, writable external volume.
  SimDrive() {
    makeDirs(drive);
    writeFile(volumesFile,
              JSON::object({{"volumes", JSON::array({JSON::object({{"uuid", uuid},
                                                                   {"name", "Backup A"},
                                                                   {"mount", drive},
                                                                   {"device", "disk4s1"},
                                                                   {"internal", false},
                                                                   {"encrypted", true},
                                                                   {"writable", true}})})}})
                  .pretty());
  }

  TempDir home;
  std::string state = home / "state";
  std::string volumesFile = home / "volumes.json";
  std::string drive = home / "drives/Backup A";
  std::string library = drive + "/Halvorn Backup";
  std::string docs = home / "src/Docs";
  std::string vault = home / "src/Vault.img";
  // Variables added to the engine's environment besides HOME and the volumes file.
  Environment environment;
  // The engine's working folder; empty: the test's own.
  std::string workingFolder;

  std::vector<std::string> argv(const std::vector<std::string>& args) const {
    std::vector<std::string> all{HALVORN_ENGINE_SIM};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"--state", state, "--config", home / "config.json"});
    return all;
  }
  Environment engineEnvironment(const Environment& extra = {}) const {
    Environment all = environment;
    all["HOME"] = home.path();
    all["HALVORN_SIMULATED_VOLUMES"] = volumesFile;
    for (const auto& [name, value] : extra) all[name] = value;
    return all;
  }
  // Runs one action to its end; extra variables are added to the environment.
  ProcessResult engine(const std::vector<std::string>& args, const Environment& extra = {}) const {
    return runProcess(argv(args), engineEnvironment(extra), workingFolder);
  }
  // Runs an action that must succeed.
  void ok(const std::vector<std::string>& args) const {
    const ProcessResult r = engine(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  void trust() const { ok({"trust", "--uuid", uuid, "--name", "Office"}); }
  void addSource(const std::string& name, const std::string& type, const std::string& path) const {
    ok({"add-source", "--name", name, "--type", type, "--path", path});
  }
  // The folder source "Docs" (two small files, one in a subfolder) and the
  // disk-image source "Vault" (about 1 MB), in that order.
  void addDocsAndVault() const {
    makeDirs(docs + "/sub");
    writeFile(docs + "/a.txt", "alpha");
    writeFile(docs + "/sub/b.txt", "beta");
    std::string image;
    for (int i = 0; i < 200'000; ++i) image += std::to_string(i * 7919 % 104729);
    writeFile(vault, image);
    addSource("Docs", "folder", docs);
    addSource("Vault", "image", vault);
  }

  JSON record() const { return JSON::parse(readFile(state + "/status.json")); }
  JSON current() const { return JSON::parse(readFile(library + "/CURRENT.json")); }
  // The "path" of a component in a manifest.
  static std::string pathOf(const JSON& manifest, const char* component) {
    const JSON* components = manifest.get("components");
    const JSON* item = components ? components->get(component) : nullptr;
    return item ? text(*item, "path") : missingText(component);
  }
};
