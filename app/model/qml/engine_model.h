// The BackupModel as the views' C++ state objects reach it: the model behind
// the singleton of Halvorn.Model for an object made by a QML engine, null
// outside QML. They use its C++ API; an optional model value reaches QML
// through qmlValue (published.h).
#pragma once

#include "backup_model.h"
#include "backup_model_singleton.h"

#include <QQmlEngine>

inline BackupModel* engineModel(QQmlEngine* engine) {
  return engine ? BackupModelSingleton::instance() : nullptr;
}

inline BackupModel* engineModel(const QObject* object) {
  return engineModel(qmlEngine(object));
}
