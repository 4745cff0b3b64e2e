// A platform for tests of the run: every answer is set by the test, and each
// query can run a test action first (to throw, or to change the engine).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/json.h"
#include "foundation/platform/platform.h"
#include "foundation/platform/tree_copy_tool.h"

class TestVolumes : public Volumes {
 public:
  std::vector<VolumeInfo> mounted() override { return {}; }
  std::optional<VolumeInfo> info(const std::string&) override { return std::nullopt; }
  std::optional<std::pair<std::int64_t, std::int64_t>> usage(const std::string&) override {
    return std::nullopt;
  }
};

class TestPlatform : public EnginePlatform {
 public:
  std::string lockFolder;  // lockDirectory's answer
  // drive's answers by the entry's "uuid"; a missing one is Disconnected.
  std::map<std::string, std::string> mounts;
  std::function<void(const JSON&)> onDrive;  // runs first inside drive
  bool busy = false;                         // legacyBusy's answer
  std::function<void()> onEncryptedLocal;    // runs inside encryptedLocal

  Volumes& volumes() override { return volumes_; }
  std::string lockDirectory(const std::string&) override { return lockFolder; }
  void encryptedLocal(const std::string&) override {
    if (onEncryptedLocal) onEncryptedLocal();
  }
  std::string drive(const JSON& entry) override {
    if (onDrive) onDrive(entry);
    const std::string* uuid = entry.getString("uuid");
    const auto found = uuid ? mounts.find(*uuid) : mounts.end();
    if (found == mounts.end()) throw Disconnected("Approved drive is not mounted");
    return found->second;
  }
  bool legacyBusy() override { return busy; }
  bool vaultMounted(const std::string&) override { return false; }
  std::vector<std::string> copyTreeCommand(const std::string& source,
                                           const std::string& destination) override {
    return copyTreeWithOwnTool(source, destination);
  }
  std::vector<std::string> flushCommand(const std::string&) override { return {"/bin/sync"}; }

 private:
  TestVolumes volumes_;
};
