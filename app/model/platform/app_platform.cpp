#include "platform/app_platform.h"

#include <QCoreApplication>
#include <QDir>

namespace {

QString resourcesBesideProgram() {
  const QString beside = QCoreApplication::applicationDirPath() + "/Resources";
  if (QDir(beside).exists()) return beside;
  return QCoreApplication::applicationDirPath() + "/../share/halvorn-backup";
}

}  // namespace

AppPlatform systemPlatform(const QStringList& arguments) {
  AppPlatform platform;
  platform.arguments = arguments;
  platform.resourcesFolder = resourcesBesideProgram();
  return platform;
}

AppPlatform simulatedPlatform(const QStringList& arguments) {
  return systemPlatform(arguments);
}
