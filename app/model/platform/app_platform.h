// Everything the model asks of the platform, handed to it at construction.
// The system's platform and the simulated app's differ only in the volumes.
#pragma once

#include "platform/clock.h"
#include "platform/developer_tools.h"
#include "platform/login_service.h"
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
  QStringList arguments;    // the launch arguments, the program path first
  QString resourcesFolder;  // holds "halvorn-engine" and the optional "config.json"
  QString defaultStateFolder;
  std::optional<QString> shortVersion;  // the app's version, when known
  std::optional<QString> buildVersion;  // its build number, when known
  std::unique_ptr<UserDefaults> defaults;
  std::unique_ptr<VolumeMonitor> volumes;
  std::unique_ptr<ProcessProbe> processes;
  std::unique_ptr<Clock> clock;
  std::unique_ptr<Workspace> workspace;
  std::unique_ptr<SystemLog> log;
  std::unique_ptr<DeveloperTools> developerTools;
  std::unique_ptr<LoginService> login;  // opening the app at login
};

// The folder of the first "--state FOLDER" or "--state=FOLDER" among the
// launch arguments (the program path included), relative to the working
// folder; none when there is neither or "--state" is the last argument.
std::optional<QString> stateArgument(const QStringList& arguments);

// The desktop's login service for this program started with `arguments`: it
// comes back at login on the state folder it runs on now ("--state" and the
// folder's absolute path, or nothing on the default folder).
std::unique_ptr<LoginService> desktopLoginService(const QStringList& arguments);

// The default state folder, shared with the engine: "Halvorn Backup" in the
// user's data folder ($XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share); on macOS in ~/Library/Application Support.
QString defaultStateFolder();

// The host system's platform (volumes from the system). The resources folder
// is "Resources" beside the program when it exists, else the installed
// <prefix>/share/halvorn-backup; the version and build are the ones the
// project was built with.
AppPlatform systemPlatform(const QStringList& arguments);
// The same with volumes from the file named by HALVORN_SIMULATED_VOLUMES
// (none when it is unset), and run records taken as the engine's also from a
// program named "halvorn-engine-sim", the simulated engine's own name.
AppPlatform simulatedPlatform(const QStringList& arguments);
