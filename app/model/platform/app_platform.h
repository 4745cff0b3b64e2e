// Everything the model asks of the platform, handed to it at construction.
// The system's platform and the simulated app's differ only in the volumes.
#pragma once

#include "platform/clock.h"
#include "platform/process_probe.h"
#include "platform/system_log.h"
#include "platform/user_defaults.h"
#include "platform/volume_monitor.h"
#include "platform/workspace.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct AppPlatform {
  QStringList arguments;   // the launch arguments, the program path first
  QString resourcesFolder; // holds "halvorn-engine" and the optional "config.json"
  QString defaultStateFolder;
  std::optional<QString> shortVersion;  // the app's version, when known
  std::optional<QString> buildVersion;  // its build number, when known
  std::unique_ptr<UserDefaults> defaults;
  std::unique_ptr<VolumeMonitor> volumes;
  std::unique_ptr<ProcessProbe> processes;
  std::unique_ptr<Clock> clock;
  std::unique_ptr<Workspace> workspace;
  std::unique_ptr<SystemLog> log;
};

// The host system's platform (volumes from the system).
AppPlatform systemPlatform(const QStringList& arguments);
// The same with volumes from the file named by HALVORN_SIMULATED_VOLUMES.
AppPlatform simulatedPlatform(const QStringList& arguments);
