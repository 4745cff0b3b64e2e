// The BackupModel singleton as the views' C++ state objects reach it: the
// model of Halvorn.Model for an object made by a QML engine, null outside
// QML. A model text reaches QML through qmlValue (published.h).
#pragma once

#include "backup_model_singleton.h"

#include <QQmlEngine>

inline BackupModel* engineModel(QQmlEngine* engine) {
  return engine ? BackupModelSingleton::instance() : nullptr;
}

inline BackupModel* engineModel(const QObject* object) {
  return engineModel(qmlEngine(object));
}
