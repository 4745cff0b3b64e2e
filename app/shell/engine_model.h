// The BackupModel singleton of a QML engine (the one that made `object`),
// for the views' C++ state objects; null outside QML. And a model text as a
// QML value: the text, or undefined for none.
#pragma once

#include "backup_model.h"

#include <QQmlEngine>

inline BackupModel* engineModel(QQmlEngine* engine) {
  if (!engine) return nullptr;
  return engine->singletonInstance<BackupModel*>(qmlTypeId("Halvorn.Model", 1, 0, "BackupModel"));
}

inline BackupModel* engineModel(const QObject* object) { return engineModel(qmlEngine(object)); }

inline QVariant textValue(const std::optional<QString>& value) { return value ? QVariant(*value) : QVariant(); }
