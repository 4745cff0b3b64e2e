/*
 * Hands Bools from QML to the user defaults of the current model, which create() requires to exist
 * when the engine calls it.
 */
#include "defaults_kit.h"

#include "backup_model.h"
#include "engine_model.h"

DefaultsKit::DefaultsKit(UserDefaults& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {}

DefaultsKit* DefaultsKit::create(QQmlEngine* qml, QJSEngine*) {
  BackupModel* model = engineModel(qml);
  Q_ASSERT(model);
  return new DefaultsKit(model->defaults());
}

void DefaultsKit::setBool(const QString& key, bool value) const { defaults_.setValue(key, value); }
