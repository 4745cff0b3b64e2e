// The BackupModel singleton of the QML engine that made `object`, for the
// screens' C++ state objects; null outside QML. And a model text as a QML
// value: the text, or undefined for none.
#pragma once

#include "backup_model.h"

#include <QQmlEngine>

inline BackupModel* engineModel(QObject* object) {
  QQmlEngine* engine = qmlEngine(object);
  if (!engine) return nullptr;
  return engine->singletonInstance<BackupModel*>(qmlTypeId("Halvorn.Model", 1, 0, "BackupModel"));
}

inline QVariant textValue(const std::optional<QString>& value) { return value ? QVariant(*value) : QVariant(); }
