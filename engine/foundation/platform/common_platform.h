// What every platform implementation shares: the services that do not depend
// on where the volume facts come from.
#pragma once

#include <string>
#include <vector>

#include "foundation/platform/platform.h"

// The platform services that follow from the volume facts alone:
// lockDirectory, drive and EjectPlatform::info; and the flush and the
// ejection wording of the macOS disk tool, which the simulated platform
// stands in for.
class CommonPlatform : public EjectPlatform {
 public:
  // "/bin/sync".
  std::vector<std::string> flushCommand(const std::string& mount) override;
  // "diskutil".
  std::string ejectToolName() override;
  // "Command '['/usr/sbin/diskutil', 'eject', '<device>']' timed out after 90 seconds"
  // (Eject::timedOutText).
  std::string ejectTimeoutText(const std::string& device) override;
  // The per-user default state folder (Paths::defaultState()), whatever state is.
  std::string lockDirectory(const std::string& state) override;
  // Drives::approvedMount of the entry with this platform's volumes.
  std::string drive(const JSON& entry) override;
  // volumes().info(mount); Disconnected "Unable to identify the volume" when absent.
  VolumeInfo info(const std::string& mount) override;
};
