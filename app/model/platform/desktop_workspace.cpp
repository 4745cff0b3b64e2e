/*
 * Opens folders through the desktop's URL handler and selects items through a call on the session
 * bus. reveal can fall back at two moments: at once when there is no bus, or later, from the reply
 * handler, when the call fails.
 */
#include "platform/desktop_workspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace {

bool openFolder(const QString& folder) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace

bool DesktopWorkspace::open(const QString& folder) {
  return openFolder(folder);
}

void DesktopWorkspace::reveal(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  // For "/home/ann/a.txt" this is "/home/ann". The reply handler captures it by value, since it
  // runs after reveal has returned.
  const QString holder = QFileInfo(absolute).absolutePath();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    openFolder(holder);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(absolute).toString()} << QString();
  // Asynchronous: a file manager that is slow to start never stalls the app.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  // The watcher has no parent, so its own handler must free it; deleteLater waits until the signal
  // has been delivered.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [holder](QDBusPendingCallWatcher* done) {
                     if (done->isError()) openFolder(holder);
                     done->deleteLater();
                   });
}

QString DesktopWorkspace::homeFolder() const {
  return QDir::homePath();
}

QString DesktopWorkspace::desktopFolder() const {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // The reported location may not exist, in which case the result is empty.
  return !desktop.isEmpty() && QFileInfo(desktop).isDir() ? desktop : QString();
}
