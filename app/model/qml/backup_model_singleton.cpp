#include "backup_model_singleton.h"

#include <QJSEngine>
#include <QPointer>

namespace {
QPointer<BackupModel> theModel;
}  // namespace

void BackupModelSingleton::setInstance(BackupModel* model) {
  theModel = model;
}

BackupModel* BackupModelSingleton::instance() {
  return theModel;
}

BackupModel* BackupModelSingleton::create(QQmlEngine*, QJSEngine*) {
  Q_ASSERT(theModel);
  // A singleton made by a factory belongs to the engine unless C++ claims it.
  QJSEngine::setObjectOwnership(theModel, QJSEngine::CppOwnership);
  return theModel;
}
