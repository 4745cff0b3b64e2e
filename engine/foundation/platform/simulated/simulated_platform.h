// The simulated platform of halvorn-engine-sim: volume facts from the JSON
// volumes file named by HALVORN_SIMULATED_VOLUMES (see
// simulated_volumes_file.h), whose drives are plain folders. The file is read
// afresh for every question, so a test can change it, or unplug a drive by
// renaming its folder away, while the engine runs. A file that cannot be read
// or has a field of the wrong type fails every question with RuntimeFailure.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "foundation/platform/common_platform.h"
#include "foundation/platform/platform.h"
#include "foundation/platform/simulated/simulated_volumes_file.h"

class SimulatedVolumes : public Volumes {
 public:
  explicit SimulatedVolumes(std::string file) : file_(std::move(file)) {}

  // The volumes whose "mount" folder exists, in code-point order of the
  // folder's last component (file order among equal ones).
  std::vector<VolumeInfo> mounted() override;
  // A path (text starting with "/"): the volume with the longest mount folder
  // that is the path or a parent of it, links resolved on both sides.
  // Otherwise a UUID, compared upper-cased: a volume whose folder exists or
  // that has no "mount" (known but not mounted). A volume whose folder is
  // missing is unplugged and unknown.
  std::optional<VolumeInfo> info(const std::string& id) override;
  // statvfs of the real folder.
  std::optional<std::pair<std::int64_t, std::int64_t>> usage(const std::string& path) override;

  const std::string& file() const { return file_; }
  SimulatedVolumesFile read() const { return SimulatedVolumesFile::read(file_); }

 private:
  std::string file_;
};

// What the simulated disk tool answers to "eject".
struct SimulatedEjectAnswer {
  int code = 0;
  std::string output;       // standard output
  std::string errorOutput;  // standard error
  bool operator==(const SimulatedEjectAnswer&) const = default;
};

class SimulatedPlatform : public CommonPlatform {
 public:
  // Reads the file once, so that a broken file fails at creation.
  explicit SimulatedPlatform(std::string file);

  Volumes& volumes() override { return volumes_; }
  // The path must exist ("Unable to locate internal staging volume"); then
  // "state" must say internal and encrypted.
  void encryptedLocal(const std::string& path) override;
  // "formerEditionJob".
  bool legacyBusy() override;
  // Whether "attachedImages" lists path, links resolved on both sides.
  bool vaultMounted(const std::string& path) override;
  // The tree copy of Linux: "<halvorn-tree-copy> -- source destination", the
  // engine's own tool (copyTreeWithOwnTool, see foundation/tree_copy.h),
  // which copies source as destination keeping modes, owners, times, links
  // and extended attributes.
  std::vector<std::string> copyTreeCommand(const std::string& source,
                                           const std::string& destination) override;

  // The simulated disk tool's "eject" of the plugged-in volume with that
  // device identifier, as its "eject" block says: absent with "timeout" (it
  // never answers within the time-out, so ejection times out at once);
  // exit 1 with "output" on standard error while "failures" is above zero,
  // counting it down in the file; otherwise the volume is unmounted (its
  // mount folder renamed to ejectedFolder, its entry kept) and the answer is
  // exit 0, or exit 1 when that name is taken. A device that no plugged-in
  // volume with a UUID has answers exit 1. The file is rewritten atomically.
  std::optional<SimulatedEjectAnswer> eject(const std::string& device);
  // eject() as the disk tool's outcome.
  std::optional<EjectOutcome> ejectVolume(const std::string& device) override;

 private:
  SimulatedVolumes volumes_;
};

// Where an ejected simulated drive's mount folder goes: mount + ".ejected".
std::string ejectedFolder(const std::string& mount);

// The platform of halvorn-engine-sim: the file named by the environment
// variable HALVORN_SIMULATED_VOLUMES; RuntimeFailure when it is not set or
// the file is broken.
std::unique_ptr<EjectPlatform> makeSimulatedPlatform();
