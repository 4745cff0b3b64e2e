// The one BackupModel as the singleton `BackupModel` of the QML module
// Halvorn.Model. The model library knows nothing of QML; this module puts its
// class in front of QML as a foreign type. A main (or a test) hands over the
// instance before it builds a view, and every QML engine made afterwards gets
// that instance. C++ keeps owning it: no engine deletes it, and the instance
// must outlive every engine that uses it.
#pragma once

#include "backup_model.h"

#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

struct BackupModelSingleton {
  Q_GADGET
  QML_FOREIGN(BackupModel)
  QML_NAMED_ELEMENT(BackupModel)
  QML_SINGLETON

 public:
  // The model the views use from now on; null before any is handed over.
  static void setInstance(BackupModel* model);
  static BackupModel* instance();
  // The instance for a QML engine, under C++ ownership.
  static BackupModel* create(QQmlEngine* qml, QJSEngine* js);
};
