// Test fixture of the drive tests: volumes whose facts the test sets, with
// their mounts as folders in a temporary folder, and a state folder.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/drives.h"
#include "foundation/errors.h"
#include "foundation/platform/platform.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "test_support.h"

// The value under key, or the text "<missing>" so that a missing key fails
// the comparison instead of the test binary.
inline JSON field(const JSON& object, std::string_view key) {
  const JSON* value = object.get(key);
  return value ? *value : JSON("<missing>");
}

// The element at index, or the text "<missing>".
inline JSON item(const JSON& array, std::size_t index) {
  const JSON::Array* list = array.arrayValue();
  return list && index < list->size() ? (*list)[index] : JSON("<missing>");
}
// The number of elements (0 for anything but an array).
inline std::size_t count(const JSON& array) {
  return array.arrayValue() ? array.arrayValue()->size() : 0;
}

// Volume facts as a test sets them. info finds a volume by UUID (upper-cased)
// or by its mount path; usage answers a fixed pair for known mounts.
class FakeVolumes : public Volumes {
 public:
  std::vector<VolumeInfo> volumes;
  std::optional<std::pair<std::int64_t, std::int64_t>> sizes =
      std::pair<std::int64_t, std::int64_t>{1000, 400};

  std::vector<VolumeInfo> mounted() override { return volumes; }
  std::optional<VolumeInfo> info(const std::string& id) override {
    for (const VolumeInfo& v : volumes)
      if ((v.uuid && Drives::sameUuid(*v.uuid, id)) || (v.mount && *v.mount == id)) return v;
    return std::nullopt;
  }
  std::optional<std::pair<std::int64_t, std::int64_t>> usage(const std::string& path) override {
    for (const VolumeInfo& v : volumes)
      if (v.mount && *v.mount == path) return sizes;
    return std::nullopt;
  }
};

// A usable external drive: external, encrypted, unlocked, writable, mounted.
inline VolumeInfo goodVolume(const std::string& uuid, const std::string& name,
                             const std::string& mount) {
  VolumeInfo v;
  v.uuid = uuid;
  v.name = name;
  v.mount = mount;
  v.device = "disk9s1";
  v.internalDisk = false;
  v.fileVault = true;
  v.writable = true;
  return v;
}

inline constexpr const char* uuidA = "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01";
inline constexpr const char* uuidB = "6B2F0C11-3D5E-4A77-8F90-1C2D3E4F5A6B";

class DrivesTest : public ::testing::Test {
 protected:
  TempDir state;
  TempDir drivesRoot;
  FakeVolumes volumes;
  const std::optional<std::string> config = std::nullopt;

  // A volume whose mount folder exists; returns its mount path.
  std::string addVolume(VolumeInfo v) {
    if (v.mount) makeDirs(*v.mount);
    volumes.volumes.push_back(v);
    return v.mount.value_or("");
  }
  std::string addGood(const std::string& uuid, const std::string& folder) {
    return addVolume(goodVolume(uuid, folder, drivesRoot / folder));
  }
  std::string settingsPath() const { return state / Settings::fileName; }
  void writeSettings(const JSON& settings) { writeFile(settingsPath(), settings.pretty(), 0600); }
  JSON settings() const { return JSON::parse(readFile(settingsPath())); }
  JSON drivesSetting() const { return field(settings(), "drives"); }
};

// The EngineError message of a call, or "" when it succeeds or throws another kind.
template <typename Call>
std::string refusal(Call&& call) {
  try {
    call();
  } catch (const EngineError& e) {
    return e.message;
  }
  return {};
}
