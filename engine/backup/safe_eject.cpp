/*
 * Ejects a trusted external drive under the global lock. Both entry points run through underLock,
 * which reports the request, takes the lock and turns an exception from the work into a report
 * line and an exit status. safeEject selects the drive, pins its identity once and hands it to a
 * loop that gathers the facts afresh before each run of the disk tool. Only an exit code of 0 from
 * the tool ends that loop in success.
 */
#include "backup/safe_eject.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "backup/backup_engine.h"
#include "backup/exit_status.h"
#include "backup/global_lock.h"
#include "foundation/drives.h"
#include "foundation/errors.h"
#include "foundation/platform/platform_text.h"
#include "foundation/text.h"

namespace Eject {
namespace {

constexpr int attempts = 3;
constexpr std::size_t outputLimit = 2000;

// What must not change between choosing the drive and each run of the disk tool.
struct Identity {
  std::string mount;
  std::string uuid;  // upper-cased
  std::string device;
  dev_t deviceNumber = 0;
  ino_t inode = 0;
};

// internalDisk is optional, and an absent value is not equal to false, so a disk whose location
// was not reported is refused like an internal one.
bool confirmedExternal(const VolumeInfo& facts) {
  return facts.internalDisk == false;
}

std::string upperUUID(const VolumeInfo& facts) {
  return Text::upper(facts.uuid.value_or(""));
}

// The selected drive, checked to carry the trusted UUID on a confirmed
// external disk with a device name, and pinned by its device and inode.
Identity establish(const std::string& mount, const JSON& entry, EjectPlatform& platform) {
  Identity id{mount, Text::upper(Drives::uuidOf(entry)), {}, 0, 0};
  const VolumeInfo facts = platform.info(mount);
  if (!Text::equal(upperUUID(facts), id.uuid)) throw RuntimeFailure("Drive identity mismatch");
  if (!confirmedExternal(facts)) throw RuntimeFailure("Drive is not confirmed external");
  if (!facts.device || facts.device->empty())
    throw RuntimeFailure("Unable to identify eject target");
  id.device = *facts.device;
  struct stat st;
  // The path can vanish after info() answered, so a failed stat is reported as a disconnection.
  if (::stat(mount.c_str(), &st) != 0) throw Disconnected("Drive disconnected");
  id.deviceNumber = st.st_dev;
  id.inode = st.st_ino;
  return id;
}

void confirmUnchanged(const Identity& id, const JSON& entry, EjectPlatform& platform) {
  const std::string mount = platform.drive(entry);
  const VolumeInfo facts = platform.info(mount);
  struct stat st;
  // The && chain runs left to right: st is read only after stat succeeded, and facts.device is
  // dereferenced only when it is present.
  const bool same = ::stat(mount.c_str(), &st) == 0 && Text::equal(mount, id.mount) &&
                    Text::equal(upperUUID(facts), id.uuid) && confirmedExternal(facts) &&
                    facts.device && *facts.device == id.device && st.st_dev == id.deviceNumber &&
                    st.st_ino == id.inode;
  if (!same) throw RuntimeFailure("Drive identity changed; ejection stopped");
}

// The answer holds only for the moment of the call, so it is asked before the selection, before
// the first attempt and after each pause.
void refuseWhileLegacyRuns(EjectPlatform& platform) {
  if (platform.legacyBusy()) throw RuntimeFailure("Legacy backup is active");
}

// A tool's output as reported: trimmed, cut to its first 2000 characters.
std::string reported(const std::string& output) {
  std::string text = Text::trimWhitespaceAndNewlines(output);
  // Text never has more characters than bytes, so short output skips the split into characters.
  // 1990 "a", one "é" and 30 "b" are 2021 characters; the cut keeps the "é" and 9 of the "b".
  if (text.size() <= outputLimit) return text;
  const auto characters = Text::graphemes(text);
  if (characters.size() <= outputLimit) return text;
  std::string cut;
  for (std::size_t i = 0; i < outputLimit; ++i) cut += characters[i];
  return cut;
}

// Up to three runs of the disk tool, each after confirming the drive is
// unchanged; returns when the drive was ejected, throws otherwise.
void ejectWithRetries(const Identity& id, const JSON& entry, EjectPlatform& platform,
                      const Ejector& eject, const Sleeper& sleep, const Reporter& report) {
  // Holds the process named last; a later run that names none leaves it in place.
  std::optional<std::string> dissenting;
  for (int n = 1; n <= attempts; ++n) {
    confirmUnchanged(id, entry, platform);
    report("Ejection attempt " + std::to_string(n) + "/" + std::to_string(attempts));
    const std::optional<Outcome> outcome = eject(id.device);
    // A time-out ends the ejection at once, without another attempt.
    if (!outcome) throw RuntimeFailure(platform.ejectTimeoutText(id.device), "TimeoutExpired");
    report(platform.ejectToolName() + " exit code: " + std::to_string(outcome->code));
    for (const std::string* output : {&outcome->stdout, &outcome->stderr}) {
      const std::string text = reported(*output);
      if (!text.empty()) report(text);
      // The uncut output is searched, so a process named beyond the reported 2000 characters is
      // still found. Standard error comes second and wins when both name one.
      if (auto path = dissenter(*output)) dissenting = std::move(path);
    }
    if (outcome->code == 0) {
      report("Recovery drive ejected. Safe to unplug.");
      return;
    }
    // Thrown before the pause, so three failed runs make two pauses.
    if (n == attempts) throw RuntimeFailure(failureMessage(dissenting));
    sleep(3);
    refuseWhileLegacyRuns(platform);
  }
}

}  // namespace

void sleepSeconds(int seconds) {
  ::sleep(static_cast<unsigned>(seconds));
}

void printLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// "dissented by PID 4242 (/usr/bin/true)" gives "/usr/bin/true"; "()" and an unclosed bracket give
// nothing. Only the first marker is tried, and its brackets may stand on a later line.
std::optional<std::string> dissenter(const std::string& output) {
  const std::string marker = "dissented by PID ";
  const auto at = output.find(marker);
  if (at == std::string::npos) return std::nullopt;
  const auto open = output.find('(', at + marker.size());
  if (open == std::string::npos) return std::nullopt;
  const auto close = output.find(')', open + 1);
  if (close == std::string::npos || close == open + 1) return std::nullopt;
  return output.substr(open + 1, close - open - 1);
}

std::string failureMessage(const std::optional<std::string>& path) {
  return PlatformText::host.ejectFailed(path);
}

namespace {

// Runs work under the global lock once "Ejection requested." is reported;
// a failure of work is reported as the ejection's. The exit status.
int underLock(const std::string& state, EjectPlatform& platform, const Printer& print,
              const std::function<void(const Reporter&)>& work) {
  const Reporter report(state, print);
  report("Ejection requested.");
  // Declared outside the try block so that the lock is still held while work runs and its failure
  // is reported.
  std::optional<GlobalLock> lock;
  try {
    lock = GlobalLock::tryAcquire(platform, state);
  } catch (...) {
    report("Ejection failed: lock unavailable: " +
           BackupEngine::describe(std::current_exception()));
    return ExitStatus::failure;
  }
  // An empty result means the lock is held elsewhere, which is busy; a lock that cannot be taken
  // for another reason throws and is a failure.
  if (!lock) {
    report("Cannot eject: a backup or restoration is active.");
    return ExitStatus::busy;
  }
  try {
    work(report);
    return ExitStatus::success;
  } catch (...) {
    report("Ejection failed: " + BackupEngine::describe(std::current_exception()));
    return ExitStatus::failure;
  }
}

}  // namespace

int safeEject(const JSON& cfg, const std::string& state, EjectPlatform& platform,
              const std::optional<std::string>& uuid, const Ejector& eject, const Sleeper& sleep,
              const Printer& print) {
  return underLock(state, platform, print, [&](const Reporter& report) {
    refuseWhileLegacyRuns(platform);
    const auto [mount, entry] = BackupEngine::select(cfg, platform, uuid);
    const Identity id = establish(mount, entry, platform);
    // Asked again because a legacy backup may have started while the drive was selected and
    // checked.
    refuseWhileLegacyRuns(platform);
    const Ejector platformEjector = [&platform](const std::string& device) {
      return platform.ejectVolume(device);
    };
    ejectWithRetries(id, entry, platform, eject ? eject : platformEjector, sleep, report);
  });
}

int refuse(std::exception_ptr failure, const std::string& state, EjectPlatform& platform,
           const Printer& print) {
  // Rethrowing inside the work sends the stored failure down the same path as a failed ejection,
  // so a held lock still answers busy first.
  return underLock(state, platform, print,
                   [&](const Reporter&) { std::rethrow_exception(failure); });
}

}  // namespace Eject
