/*
 * Keeps the current model in a guarded pointer, which turns null once the model is destroyed.
 */
#include "backup_model_singleton.h"

#include "backup_model.h"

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
