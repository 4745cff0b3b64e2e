/*
 * Assembles the AppPlatform that the model works with. systemPlatform and simulatedPlatform both
 * start from commonPlatform, which fills in the arguments, folders, version texts and shared
 * services, and then add their own volume monitor and process probe. The login service is derived
 * from the same launch arguments through stateArgument. The caller owns every service through the
 * returned struct.
 */
#include "platform/app_platform.h"

#include "platform/desktop_workspace.h"
#include "platform/json_user_defaults.h"
#include "platform/linux_process_probe.h"
#include "platform/linux_volume_monitor.h"
#include "platform/simulated_volume_monitor.h"
#include "platform/syslog_system_log.h"
#include "platform/system_clock.h"
#include "platform/system_developer_tools.h"
#include "platform/xdg_autostart_login_service.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// Needs a QCoreApplication to exist already, as the program's folder comes from it. The fallback
// is not checked for existence: for a program in /usr/bin it is /usr/share/halvorn-backup.
QString resourcesBesideProgram() {
  const QString program = QCoreApplication::applicationDirPath();
  const QString beside = program + QStringLiteral("/Resources");
  if (QDir(beside).exists()) return beside;
  return QDir::cleanPath(program + QStringLiteral("/../share/halvorn-backup"));
}

// An empty text counts as unknown. The pointer must not be null, since its first character is
// read.
std::optional<QString> compiledText(const char* text) {
  return *text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

// Everything but the volumes.
AppPlatform commonPlatform(const QStringList& arguments) {
  AppPlatform platform;
  platform.arguments = arguments;
  platform.resourcesFolder = resourcesBesideProgram();
  platform.defaultStateFolder = defaultStateFolder();
  platform.shortVersion = compiledText(HALVORN_APP_VERSION);
  platform.buildVersion = compiledText(HALVORN_APP_BUILD);
  platform.defaults = std::make_unique<JsonUserDefaults>(JsonUserDefaults::systemFile());
  platform.clock = std::make_unique<SystemClock>();
  platform.workspace = std::make_unique<DesktopWorkspace>();
  platform.log = std::make_unique<SyslogSystemLog>();
  platform.developerTools = std::make_unique<SystemDeveloperTools>();
  platform.login = desktopLoginService(arguments);
  return platform;
}

}  // namespace

std::optional<QString> stateArgument(const QStringList& arguments) {
  const QString option = QStringLiteral("--state");
  for (qsizetype at = 0; at < arguments.size(); ++at) {
    const QString& argument = arguments.at(at);
    std::optional<QString> folder;
    // A bare "--state" takes the next argument whatever it looks like, and "--state=x" takes the
    // text from position 8 on. Anything else, such as "--states", is passed over.
    if (argument == option && at + 1 < arguments.size())
      folder = arguments.at(at + 1);
    else if (argument.startsWith(option + QLatin1Char('=')))
      folder = argument.mid(option.size() + 1);
    else if (argument != option)
      continue;
    // Reached without a folder only when a bare "--state" is the last argument.
    if (!folder) return std::nullopt;
    // Resolved against the working folder at the time of the call: in /home/ann, "../x" becomes
    // /home/x.
    return QDir::cleanPath(QDir::current().absoluteFilePath(*folder));
  }
  return std::nullopt;
}

std::unique_ptr<LoginService> desktopLoginService(const QStringList& arguments) {
  const std::optional<QString> state = stateArgument(arguments);
  // The folder is handed on in absolute form because a start at login may have another working
  // folder.
  return std::make_unique<XdgAutostartLoginService>(
      XdgAutostartLoginService::systemConfigFolder(), QCoreApplication::applicationFilePath(),
      state ? QStringList{QStringLiteral("--state"), *state} : QStringList{});
}

QString defaultStateFolder() {
#ifdef Q_OS_MACOS
  return QDir::homePath() + QStringLiteral("/Library/Application Support/Halvorn Backup");
#else
  // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
  QString data = qEnvironmentVariable("XDG_DATA_HOME");
  // An unset variable reads as an empty string, so it takes this fallback too.
  if (!data.startsWith('/')) data = QDir::homePath() + QStringLiteral("/.local/share");
  return data + QStringLiteral("/Halvorn Backup");
#endif
}

AppPlatform systemPlatform(const QStringList& arguments) {
  AppPlatform platform = commonPlatform(arguments);
  // commonPlatform leaves volumes and processes null, so each factory must set both before
  // returning.
  platform.volumes = std::make_unique<LinuxVolumeMonitor>();
  platform.processes = std::make_unique<LinuxProcessProbe>();
  return platform;
}

AppPlatform simulatedPlatform(const QStringList& arguments) {
  AppPlatform platform = commonPlatform(arguments);
  platform.volumes =
      std::make_unique<SimulatedVolumeMonitor>(qEnvironmentVariable("HALVORN_SIMULATED_VOLUMES"));
  // Its engine runs under either name: from the resources, or started
  // beside the app by its own.
  platform.processes = std::make_unique<LinuxProcessProbe>(
      QStringLiteral("/"),
      QStringList{LinuxProcessProbe::engineProgram, LinuxProcessProbe::simulatedEngineProgram});
  return platform;
}
