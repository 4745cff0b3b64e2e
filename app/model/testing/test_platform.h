// Platform stand-ins for the model's tests: in-memory defaults, a clock whose
// wall and monotonic times are set by hand and whose timer and waits fire only when the test says
// so, a fixed volume list whose notifications the test sends, a workspace
// that records what it was asked to open, a process probe driven by a
// table, and developer tools present unless the test says otherwise.
#pragma once

#include "platform/app_platform.h"

#include <QHash>
#include <QJsonValue>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <signal.h>
#include <utility>
#include <vector>

class MemoryDefaults : public UserDefaults {
 public:
  QJsonValue value(const QString& key) const override {
    return values.value(key, QJsonValue(QJsonValue::Undefined));
  }
  void setValue(const QString& key, const QJsonValue& value) override {
    if (value.isUndefined())
      values.remove(key);
    else
      values.insert(key, value);
    emit changed(key);
  }
  QHash<QString, QJsonValue> values;
};

class ManualClock : public Clock {
 public:
  double now() const override { return time; }
  double monotonic() const override { return steady; }
  void startRepeating(int intervalMs, std::function<void()> tick) override {
    interval = intervalMs;
    ticks.push_back(std::move(tick));
  }
  void after(int delayMs, std::function<void()> fire) override {
    waits.push_back({delayMs, std::move(fire)});
  }
  // Fires every repeating timer once.
  void fire() {
    for (const auto& tick : ticks) tick();
  }
  // Ends the waits pending now (those they start stay pending), advancing
  // the time by the longest; false when none was pending.
  bool endWaits() {
    std::vector<std::pair<int, std::function<void()>>> due;
    due.swap(waits);
    int longest = 0;
    for (const auto& wait : due) longest = std::max(longest, wait.first);
    time += longest / 1000.0;
    steady += longest / 1000.0;
    for (const auto& wait : due) wait.second();
    return !due.empty();
  }
  double time = 1'765'880'100;
  // The monotonic clock: a test that sets `time` alone steps the wall clock.
  double steady = 1000;
  int interval = 0;
  std::vector<std::function<void()>> ticks;
  std::vector<std::pair<int, std::function<void()>>> waits;
};

class FixedVolumes : public VolumeMonitor {
 public:
  QList<MountedVolume> mountedVolumes() const override { return volumes; }
  std::optional<QString> uuid(const QString& mountPath) const override {
    for (const MountedVolume& v : volumes)
      if (v.path == mountPath && !v.uuid.isEmpty()) return v.uuid;
    return std::nullopt;
  }
  void mount(const MountedVolume& volume) {
    volumes.append(volume);
    emit mounted(volume.path);
  }
  QList<MountedVolume> volumes;
};

class RecordingWorkspace : public Workspace {
 public:
  bool open(const QString& folder) override {
    opened.append(folder);
    return opens;
  }
  void reveal(const QString& path) override { revealed.append(path); }
  QString homeFolder() const override { return home; }
  QString desktopFolder() const override { return {}; }
  QStringList opened;
  QStringList revealed;
  bool opens = true;  // false: as a desktop without a file manager
  QString home = QStringLiteral("/home/test");
};

// Alive by the table when the pid is in it; otherwise by signal 0, with a pid
// of 0 or below gone.
class TableProcesses : public ProcessProbe {
 public:
  bool alive(qint64 pid, double started, double) const override {
    asked.append({pid, started});
    if (table.contains(pid)) return table.value(pid);
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
  }
  QHash<qint64, bool> table;
  mutable QList<QPair<qint64, double>> asked;  // every question, in order
};

class MemoryLog : public SystemLog {
 public:
  void note(const QString& message) override { notes.append(message); }
  QStringList notes;
};

// Developer tools installed or not, as the test says.
class FixedDeveloperTools : public DeveloperTools {
 public:
  bool installed() const override { return present; }
  bool present = true;
};

// A platform of stand-ins for one model. The test keeps the pointers to
// configure and watch them; they live as long as the model they went to.
struct TestPlatform {
  MemoryDefaults* defaults = new MemoryDefaults;
  ManualClock* clock = new ManualClock;
  FixedVolumes* volumes = new FixedVolumes;
  RecordingWorkspace* workspace = new RecordingWorkspace;
  TableProcesses* processes = new TableProcesses;
  MemoryLog* log = new MemoryLog;
  FixedDeveloperTools* developerTools = new FixedDeveloperTools;
  bool handedOut = false;

  ~TestPlatform() {
    if (handedOut) return;
    delete defaults;
    delete clock;
    delete volumes;
    delete workspace;
    delete processes;
    delete log;
    delete developerTools;
  }

  AppPlatform make(const QStringList& arguments, const QString& resources,
                   const QString& defaultState) {
    // The stand-ins go to one model, which owns them from here on.
    Q_ASSERT(!handedOut);
    handedOut = true;
    AppPlatform p;
    p.arguments = arguments;
    p.resourcesFolder = resources;
    p.defaultStateFolder = defaultState;
    p.defaults.reset(defaults);
    p.clock.reset(clock);
    p.volumes.reset(volumes);
    p.workspace.reset(workspace);
    p.processes.reset(processes);
    p.log.reset(log);
    p.developerTools.reset(developerTools);
    // The desktop's own: tests point XDG_CONFIG_HOME at a temporary folder.
    p.login = desktopLoginService(arguments);
    return p;
  }
};
