// The macOS platform: the services of a backup run, a restore test and
// ejection from the platform's own tools, each started by absolute path
// through the injected tool runner.
#pragma once

#include <string>
#include <vector>

#include "foundation/platform/common_platform.h"
#include "foundation/platform/mac/mac_volumes.h"
#include "foundation/tool_runner.h"

class MacPlatform : public CommonPlatform {
 public:
  explicit MacPlatform(ToolRunner runner = runTool, std::string volumesFolder = "/Volumes");

  Volumes& volumes() override { return volumes_; }
  // "/bin/df -P" of the resolved path names the device, whose disk-tool
  // dictionary must hold "Internal" and "FileVault" as the boolean true.
  void encryptedLocal(const std::string& path) override;
  // Whether a process line ("/bin/ps -axo command=") runs one of the former
  // edition's two scripts in the home folder's ".local/bin", by itself or
  // under "/bin/bash" or "/bin/sh", with no further arguments.
  bool legacyBusy() override;
  // Whether "/usr/bin/hdiutil info -plist" lists an image whose path, links
  // resolved, is path with its links resolved.
  bool vaultMounted(const std::string& path) override;
  // "/usr/bin/ditto" keeping resource forks, extended attributes and ACLs.
  std::vector<std::string> copyTreeCommand(const std::string& source,
                                           const std::string& destination) override;
  // "/usr/sbin/diskutil eject <device>" within the ejection time-out.
  std::optional<EjectOutcome> ejectVolume(const std::string& device) override;

 private:
  ToolRunner runner_;
  MacVolumes volumes_;
};
