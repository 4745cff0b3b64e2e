/*
 * Answers the platform's questions from volumes, processes and loop devices, all read under the
 * one root folder that volumes_ holds and root() hands on. The checks throw when their facts
 * cannot be read, so that an unknown state does not pass for a plain no. Copying and flushing are
 * only put together as commands for the caller, while ejectVolume runs its steps itself.
 */
#include "foundation/platform/linux/linux_platform.h"

#include <sys/stat.h>

#include "foundation/errors.h"
#include "foundation/paths.h"
#include "foundation/platform/eject_tool_run.h"
#include "foundation/platform/former_edition_job.h"
#include "foundation/platform/linux/linux_eject.h"
#include "foundation/platform/linux/linux_processes.h"
#include "foundation/platform/platform_text.h"
#include "foundation/platform/tree_copy_tool.h"

LinuxPlatform::LinuxPlatform(std::string root) : volumes_(std::move(root)) {}

void LinuxPlatform::encryptedLocal(const std::string& path) {
  std::string resolved = resolveLinks(path);
  struct stat facts;
  // A NUL inside the path would end the C string early and make stat look at a shorter path. stat
  // asks the real file system, whereas the volume lookup below reads under the root folder.
  if (resolved.empty() || resolved.find('\0') != std::string::npos ||
      stat(resolved.c_str(), &facts) != 0) {
    throw RuntimeFailure(PlatformText::unableToLocateStaging);
  }
  auto volume = volumes_.info(resolved);
  if (!volume) throw RuntimeFailure(PlatformText::unableToLocateStaging);
  if (!volume->device) throw Disconnected(PlatformText::unableToIdentify);
  if (volume->internalDisk != true || !volume->fileVault) {
    throw RuntimeFailure(PlatformText::onLinux.stagingNotEncrypted);
  }
}

bool LinuxPlatform::legacyBusy() {
  const LinuxRoot& root = this->root();
  auto pids = LinuxProcesses::all(root);
  if (!pids) throw RuntimeFailure(PlatformText::cannotCheckLegacy);
  for (int pid : *pids) {
    // A process that ended after the listing gives an empty command line here, and the scan goes
    // on to the next one.
    if (runsFormerEditionJob(LinuxProcesses::commandLine(root, pid))) return true;
  }
  return false;
}

bool LinuxPlatform::vaultMounted(const std::string& path) {
  const LinuxRoot& root = this->root();
  auto names = root.names("sys/block");
  if (!names) throw RuntimeFailure(PlatformText::cannotCheckVault);
  std::vector<std::string> imagePaths;
  for (const auto& name : *names) {
    if (name.rfind("loop", 0) != 0) continue;
    if (auto file = root.attribute("sys/block/" + name + "/loop/backing_file")) {
      // An empty text names no file, so it is kept out of the paths that are resolved and
      // compared.
      if (!file->empty()) imagePaths.push_back(*file);
    }
  }
  return listsResolvedPath(imagePaths, path);
}

std::vector<std::string> LinuxPlatform::copyTreeCommand(const std::string& source,
                                                        const std::string& destination) {
  return copyTreeWithOwnTool(source, destination);
}

std::vector<std::string> LinuxPlatform::flushCommand(const std::string& mount) {
  return {"/bin/sync", "-f", "--", mount};
}

std::optional<EjectOutcome> LinuxPlatform::ejectVolume(const std::string& device) {
  // LinuxEject takes the tool runner as an argument, which lets a caller put another one in its
  // place; this one passes each step and its time limit in seconds to Eject.
  const auto run = [](const std::vector<std::string>& step, double seconds) {
    return Eject::runTool(step, seconds);
  };
  return LinuxEject::eject<EjectOutcome>(root(), device, run, Eject::ejectTimeout);
}

std::string LinuxPlatform::ejectToolName() {
  return LinuxEject::hasUdisks(root()) ? "udisksctl" : "umount";
}

std::string LinuxPlatform::ejectTimeoutText(const std::string& device) {
  return "Ejecting " + device + " " + Eject::timedOutText();
}
