// The interfaces through which drive and backup code learn the facts of
// volumes and use the platform's services. The entry point creates one
// implementation (the host's, or the simulated one in halvorn-engine-sim)
// and hands it down; nothing else creates them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class JSON;

// The facts of one volume. internalDisk has three states: absent means the
// platform did not report it.
struct VolumeInfo {
  std::optional<std::string> uuid;
  std::optional<std::string> name;
  std::optional<std::string> mount;
  std::optional<std::string> device;
  std::optional<bool> internalDisk;
  bool fileVault = false;
  bool locked = false;
  bool writable = false;
  bool operator==(const VolumeInfo&) const = default;
};

// Volume facts. None of these fail: a failure is an empty list or absent.
class Volumes {
 public:
  virtual ~Volumes() = default;
  // The mounted external-candidate volumes, in code-point order of their names.
  virtual std::vector<VolumeInfo> mounted() = 0;
  // The volume named by a volume UUID or a path on it.
  virtual std::optional<VolumeInfo> info(const std::string& id) = 0;
  // (total, free) bytes of the volume holding path.
  virtual std::optional<std::pair<std::int64_t, std::int64_t>> usage(const std::string& path) = 0;
  // The folders in which the platform mounts drives ("/Volumes"; on Linux
  // "/media", "/run/media", "/mnt"); none by default.
  virtual std::vector<std::string> driveFolders() { return {}; }
};

// What a backup run and a restore test need of the platform.
class EnginePlatform {
 public:
  virtual ~EnginePlatform() = default;
  virtual Volumes& volumes() = 0;
  // The folder of "global.lock": the per-user default state folder, whatever state is.
  virtual std::string lockDirectory(const std::string& state) = 0;
  // The argument list of the child that makes all data written to the drive
  // mounted at mount durable, run as one of the run's own children; it fails
  // (a non-zero exit) when the data could not be written.
  virtual std::vector<std::string> flushCommand(const std::string& mount) = 0;
  // Refuses unless path lies on an internal, encrypted volume.
  virtual void encryptedLocal(const std::string& path) = 0;
  // The mount path of the approved trusted drive of a drive entry.
  virtual std::string drive(const JSON& entry) = 0;
  // Whether a backup job of the former edition is running.
  virtual bool legacyBusy() = 0;
  // Whether the disk-image file at path is attached.
  virtual bool vaultMounted(const std::string& path) = 0;
  // The argument list of the child that copies a folder tree with its metadata.
  virtual std::vector<std::string> copyTreeCommand(const std::string& source,
                                                   const std::string& destination) = 0;
};

// One run of the disk tool that ejects a volume.
struct EjectOutcome {
  std::int32_t code = -1;  // exit status, minus the signal number, -1 when it never ran
  std::string stdout;      // everything written to standard output
  std::string stderr;      // everything written to standard error, or why it never ran
  bool operator==(const EjectOutcome&) const = default;
};

// What ejection needs in addition.
class EjectPlatform : public EnginePlatform {
 public:
  // The facts of the volume mounted at mount; Disconnected "Unable to identify
  // the volume" when the platform cannot identify it.
  virtual VolumeInfo info(const std::string& mount) = 0;
  // One ejection of the volume of device (as info() names it) by the
  // platform's disk tool within the ejection time-out; absent past it.
  virtual std::optional<EjectOutcome> ejectVolume(const std::string& device) = 0;
  // The disk tool as the ejection report names it ("<tool> exit code: <n>").
  virtual std::string ejectToolName() = 0;
  // The failure text of an ejection of device that ran past its time-out.
  virtual std::string ejectTimeoutText(const std::string& device) = 0;
};
