/*
 * Answers the lock folder, the flush command and the ejection wording without looking at a volume,
 * and takes drives and volume facts from volumes().
 */
#include "foundation/platform/common_platform.h"

#include "foundation/drives.h"
#include "foundation/errors.h"
#include "foundation/paths.h"
#include "foundation/platform/eject_tool_run.h"
#include "foundation/platform/platform_text.h"

// The state folder is ignored on purpose of the rule that engines with different state folders
// meet at one lock.
std::string CommonPlatform::lockDirectory(const std::string&) {
  return Paths::defaultState();
}

std::vector<std::string> CommonPlatform::flushCommand(const std::string&) {
  return {"/bin/sync"};
}

std::string CommonPlatform::ejectToolName() {
  return "diskutil";
}

std::string CommonPlatform::ejectTimeoutText(const std::string& device) {
  return "Command '['/usr/sbin/diskutil', 'eject', '" + device + "']' " + Eject::timedOutText();
}

std::string CommonPlatform::drive(const JSON& entry) {
  return Drives::approvedMount(entry, volumes());
}

VolumeInfo CommonPlatform::info(const std::string& mount) {
  auto found = volumes().info(mount);
  // Absence becomes an exception here, so a returned VolumeInfo is one that was found.
  if (!found) throw Disconnected(PlatformText::unableToIdentify);
  return *found;
}
