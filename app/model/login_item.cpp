/*
 * Brings the system's login registration in line with a switch and hands back any sentence the
 * user should see. `sync` asks `applies` first, so without a plain resources folder the service
 * isn't even asked for its status. Otherwise it reads the status, registers or unregisters where
 * needed, and wraps a failure's reason with `failure`.
 */
#include "login_item.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString failure(const QString& reason) {
  return QStringLiteral("Halvorn Backup couldn't be set to open at login (") + reason +
         QStringLiteral("). Automatic backups still work while the app is open.");
}
}  // namespace

namespace LoginItem {

bool applies(const std::optional<QString>& resourcesFolder) {
  if (!resourcesFolder || !QFileInfo(*resourcesFolder).isDir()) return false;
  return !QFileInfo::exists(QDir(*resourcesFolder).filePath(QStringLiteral("config.json")));
}

std::optional<QString> sync(bool enabled, const std::optional<QString>& resourcesFolder,
                            LoginService& service) {
  if (!applies(resourcesFolder)) return std::nullopt;
  const int status = service.status();
  if (enabled) {
    // Waiting for approval counts as not enabled here, so the app is registered again in that
    // state.
    if (status != LoginService::enabled)
      if (const auto error = service.registerApp()) return failure(*error);
    // Read again because registering can itself leave the status waiting for approval.
    if (service.status() == LoginService::requiresApproval)
      return QStringLiteral(
          "To back up automatically, allow Halvorn Backup in System Settings \u203A General \u203A "
          "Login Items.");
    return std::nullopt;
  }
  if (status == LoginService::enabled || service.status() == LoginService::requiresApproval)
    if (const auto error = service.unregisterApp()) return failure(*error);
  return std::nullopt;
}

}  // namespace LoginItem
