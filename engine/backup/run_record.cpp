#include "backup/run_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/random.h"
#include "foundation/settings.h"

double engineNow() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

namespace {

constexpr const char* statusFile = "status.json";

// "yyyyMMdd'T'HHmmss'Z-'" of the current UTC time and 10 random hex digits.
std::string makeRunId() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ-", &utc);
  return stamp + Random::uuidHex().substr(0, 10);
}

}  // namespace

RunRecord::RunRecord(std::string state) : state_(std::move(state)), id_(makeRunId()) {
  started_ = engineNow();
  record_ = StatusRecord{.runID = id_,
                         .started = started_,
                         .status = "running",
                         .stage = "Preparing",
                         .detail = "",
                         .components = JSON::Object{},
                         .pid = ::getpid(),
                         .canCancel = true};
}

bool RunRecord::hasComponents() const {
  return record_.components && !record_.components->empty();
}

void RunRecord::setComponent(const std::string& name, const std::string& componentState) {
  if (!record_.components) record_.components.emplace();
  record_.components->set(name, componentState);
}

void RunRecord::event(const std::string& stage, const std::string& detail,
                      bool canCancel) noexcept {
  try {
    const double now = engineNow();
    record_.stage = stage;
    record_.detail = detail;
    record_.updated = now;
    record_.canCancel = canCancel;
    std::string line =
        JSON::object({{"time", now}, {"stage", stage}, {"detail", detail}}).line() + "\n";
    if (held_) {
      unwritten_.push_back(std::move(line));
      return;
    }
    // Status is a report of the run, not part of it: a write that fails
    // leaves the run going.
    write(statusFile);
    unwritten_.clear();
    if (appendLog(line) != 0) unwritten_.push_back(std::move(line));
  } catch (...) {
    // Building the record failed (memory): the event is lost, the run is not.
  }
}

int RunRecord::write(const std::string& name) const noexcept {
  try {
    Settings::atomicWrite(file(name), record_.encode());
    return 0;
  } catch (const OSError& e) {
    return e.number();
  } catch (...) {
    return EIO;
  }
}

int RunRecord::appendLog(const std::string& line) const noexcept {
  try {
    const std::string path = file("logs/" + id_ + ".jsonl");
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (!fd) fd.reset(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (!fd) return errno;
    const off_t end = ::lseek(fd.get(), 0, SEEK_END);
    if (writeAll(fd.get(), line)) return 0;
    const int number = errno;
    // Half a line would join the next one: the log ends where it ended.
    if (end >= 0) (void)!::ftruncate(fd.get(), end);
    return number;
  } catch (...) {
    // A log line that cannot be written never changes the run's outcome.
    return EIO;
  }
}

int RunRecord::writeEnd() noexcept {
  // "status.json" first: it is what the app reads of the run.
  int failure = write(statusFile);
  int history = 0;
  if (::mkdir(file("history").c_str(), 0777) != 0 && errno != EEXIST) history = errno;
  if (history == 0) history = write("history/" + id_ + ".json");
  if (failure == 0) failure = history;
  held_ = false;
  while (!unwritten_.empty()) {
    const int number = appendLog(unwritten_.front());
    if (number != 0) {
      if (failure == 0) failure = number;
      break;
    }
    unwritten_.erase(unwritten_.begin());
  }
  return failure;
}

int RunRecord::writeFinal(const std::function<void()>& makeRoom) noexcept {
  // The outcome is already decided: a failed write reports it less, it does
  // not change it.
  const int failure = writeEnd();
  if (failure == 0 || !makeRoom) return failure;
  try {
    makeRoom();
  } catch (...) {
    // Whatever room there is now is used.
  }
  return writeEnd();
}
