/*
 * Writes Bools from QML into the model's user defaults; the model must be set before an engine
 * first asks for the singleton.
 */
#include "defaults.h"

#include "backup_model.h"
#include "engine_model.h"

Defaults::Defaults(UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults) {}

Defaults* Defaults::create(QQmlEngine* qml, QJSEngine*) {
  BackupModel* model = engineModel(qml);
  Q_ASSERT(model);
  return new Defaults(model->defaults());
}

void Defaults::setBool(const QString& key, bool value) const {
  defaults_.setValue(key, value);
}
