#include "backup/run_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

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
  record_ = JSON::object({{"runID", id_},
                          {"started", started_},
                          {"status", "running"},
                          {"stage", "Preparing"},
                          {"detail", ""},
                          {"components", JSON(JSON::Object{})},
                          {"pid", static_cast<long long>(::getpid())},
                          {"canCancel", true}});
}

std::string RunRecord::text(std::string_view key) const {
  const std::string* text = record_.getString(key);
  return text ? *text : std::string();
}

bool RunRecord::hasComponents() const {
  const JSON* components = record_.get("components");
  return components && components->isObject() && !components->object()->empty();
}

void RunRecord::setComponent(const std::string& name, const std::string& componentState) {
  const JSON* current = record_.get("components");
  JSON components = current && current->isObject() ? *current : JSON(JSON::Object{});
  components.set(name, componentState);
  record_.set("components", std::move(components));
}

void RunRecord::set(std::string_view key, JSON value) {
  record_.set(key, std::move(value));
}

void RunRecord::event(const std::string& stage, const std::string& detail,
                      bool canCancel) noexcept {
  try {
    const double now = engineNow();
    record_.set("stage", stage);
    record_.set("detail", detail);
    record_.set("updated", now);
    record_.set("canCancel", canCancel);
    try {
      Settings::atomicWrite(file(statusFile), record_);
    } catch (...) {
      // Status is a report of the run, not part of it: the run goes on.
    }
    appendLog(stage, detail, now);
  } catch (...) {
    // Building the record failed (memory): the event is lost, the run is not.
  }
}

void RunRecord::appendLog(const std::string& stage, const std::string& detail,
                          double time) noexcept {
  try {
    const std::string line =
        JSON::object({{"time", time}, {"stage", stage}, {"detail", detail}}).line() + "\n";
    const std::string path = file("logs/" + id_ + ".jsonl");
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (!fd) fd.reset(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (!fd) return;
    writeAll(fd.get(), line);
  } catch (...) {
    // A log line that cannot be written never changes the run's outcome.
  }
}

void RunRecord::writeFinal() noexcept {
  try {
    Settings::atomicWrite(file(statusFile), record_);
  } catch (...) {
    // The outcome is already decided; a failed report write cannot change it.
  }
  ::mkdir(file("history").c_str(), 0777);
  try {
    Settings::atomicWrite(file("history/" + id_ + ".json"), record_);
  } catch (...) {
    // As above: the history entry reports the outcome, it is not the outcome.
  }
}
