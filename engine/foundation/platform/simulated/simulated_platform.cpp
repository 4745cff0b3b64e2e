/*
 * Answers questions about drives by combining a JSON volumes file with the folders that really
 * exist on disk. The file is parsed again for each lookup and state check, so no result is kept
 * between calls and callers may move from what they get. Ejecting is the step that changes things:
 * it spends a scripted failure in the file first, and once none is left it renames the mount
 * folder, which later lookups see as an unplugged drive.
 */
#include "foundation/platform/simulated/simulated_platform.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/paths.h"
#include "foundation/platform/file_system_usage.h"
#include "foundation/platform/platform_text.h"
#include "foundation/platform/tree_copy_tool.h"
#include "foundation/text.h"

namespace {

bool isFolder(const std::string& path) {
  // stat follows links, so a link to a folder counts as a folder; an error of stat reads as no
  // folder.
  struct stat facts;
  return stat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

// A volume whose mount folder exists.
bool isMounted(const VolumeInfo& info) {
  return info.mount && isFolder(*info.mount);
}

// Known to the simulated disk tool: mounted, or known without a mount. A
// volume whose folder is missing has been unplugged.
bool isPlugged(const VolumeInfo& info) {
  return !info.mount || isMounted(info);
}

}  // namespace

std::string ejectedFolder(const std::string& mount) {
  return mount + ".ejected";
}

std::vector<VolumeInfo> SimulatedVolumes::mounted() {
  std::vector<VolumeInfo> found;
  // read() returns a fresh value that lives as long as the loop, so entries can be moved out of
  // it.
  for (auto& volume : read().volumes) {
    if (isMounted(volume.info)) found.push_back(std::move(volume.info));
  }
  // The comparison dereferences mount, which holds because isMounted let through only volumes that
  // have one.
  std::stable_sort(found.begin(), found.end(), [](const VolumeInfo& a, const VolumeInfo& b) {
    return Text::lexicographicallyPrecedes(splitPath(*a.mount).second, splitPath(*b.mount).second);
  });
  return found;
}

std::optional<VolumeInfo> SimulatedVolumes::info(const std::string& id) {
  SimulatedVolumesFile facts = read();
  if (!id.empty() && id.front() == '/') {
    std::string target = resolveLinks(id);
    std::optional<VolumeInfo> best;
    std::size_t bestLength = 0;
    for (auto& volume : facts.volumes) {
      if (!isMounted(volume.info)) continue;
      std::string folder = resolveLinks(*volume.info.mount);
      // With mounts /d/outer and /d/outer/inner, the path /d/outer/inner/x is on both and the
      // longer one wins. Folders of equal length keep the earlier entry.
      if (isPathOn(target, folder) && (!best || folder.size() > bestLength)) {
        bestLength = folder.size();
        best = std::move(volume.info);
      }
    }
    return best;
  }
  if (id.empty()) return std::nullopt;
  std::string wanted = Text::upper(id);
  for (auto& volume : facts.volumes) {
    // An unplugged entry is passed over rather than ending the search, so a later plugged-in entry
    // with the same UUID is still found.
    if (volume.info.uuid && isPlugged(volume.info) &&
        Text::equal(Text::upper(*volume.info.uuid), wanted)) {
      return std::move(volume.info);
    }
  }
  return std::nullopt;
}

std::optional<std::pair<std::int64_t, std::int64_t>> SimulatedVolumes::usage(
    const std::string& path) {
  return fileSystemUsage(path);
}

SimulatedPlatform::SimulatedPlatform(std::string file) : volumes_(std::move(file)) {
  volumes_.read();
}

void SimulatedPlatform::encryptedLocal(const std::string& path) {
  // Read before the path is looked at, so a broken file is reported even when the path is missing
  // too.
  SimulatedVolumesFile facts = volumes_.read();
  struct stat found;
  std::string resolved = resolveLinks(path);
  // A NUL would end the C string early and make stat check a shorter path than the one asked
  // about.
  if (resolved.find('\0') != std::string::npos || stat(resolved.c_str(), &found) != 0) {
    throw RuntimeFailure(PlatformText::unableToLocateStaging);
  }
  if (!facts.stateInternal || !facts.stateEncrypted) {
    throw RuntimeFailure(PlatformText::host.stagingNotEncrypted);
  }
}

bool SimulatedPlatform::legacyBusy() {
  return volumes_.read().formerEditionJob;
}

bool SimulatedPlatform::vaultMounted(const std::string& path) {
  return listsResolvedPath(volumes_.read().attachedImages, path);
}

std::vector<std::string> SimulatedPlatform::copyTreeCommand(const std::string& source,
                                                            const std::string& destination) {
  return copyTreeWithOwnTool(source, destination);
}

std::optional<SimulatedEjectAnswer> SimulatedPlatform::eject(const std::string& device) {
  for (const auto& volume : volumes_.read().volumes) {
    // A UUID is required because the failure countdown finds its entry in the file by UUID.
    if (volume.info.device != device || !volume.info.uuid || !isPlugged(volume.info)) continue;
    // Tested before the countdown, so a time-out leaves the scripted failures unspent.
    if (volume.eject.timeout) return std::nullopt;
    // The count in the file decides, not the parsed copy. With "failures" 1, the first call writes
    // 0 and answers with the scripted output; the second gets false and goes on to the rename.
    if (SimulatedVolumesFile::consumeEjectFailure(volumes_.file(), *volume.info.uuid)) {
      return SimulatedEjectAnswer{1, "", volume.eject.output};
    }
    // Unmounted: the folder moves aside and the volume stays known, so
    // renaming the folder back plugs the drive in again.
    if (volume.info.mount) {
      const std::string& mount = *volume.info.mount;
      const std::string aside = ejectedFolder(mount);
      // RENAME_NOREPLACE makes the kernel refuse a taken name in the same step as the rename; a
      // plain rename would replace an empty folder there.
      if (::renameat2(AT_FDCWD, mount.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0) {
        return SimulatedEjectAnswer{
            1, "",
            "Unable to unmount " + mount + ": " + std::strerror(errno) + " (" + aside + ")\n"};
      }
    }
    return SimulatedEjectAnswer{0, "Disk " + device + " ejected\n", ""};
  }
  return SimulatedEjectAnswer{1, "", "Unable to find disk for " + device + "\n"};
}

std::unique_ptr<EjectPlatform> makeSimulatedPlatform() {
  const char* file = std::getenv("HALVORN_SIMULATED_VOLUMES");
  // A variable that is set but empty is treated like one that is not set.
  if (!file || !*file) {
    throw RuntimeFailure(
        "HALVORN_SIMULATED_VOLUMES is not set: halvorn-engine-sim needs the path of its volumes "
        "file");
  }
  return std::make_unique<SimulatedPlatform>(file);
}

std::optional<EjectOutcome> SimulatedPlatform::ejectVolume(const std::string& device) {
  const auto answer = eject(device);
  // Absent stays absent, so the caller can tell a time-out from a tool that exited with an error.
  if (!answer) return std::nullopt;
  return EjectOutcome{answer->code, answer->output, answer->errorOutput};
}
