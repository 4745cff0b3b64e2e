// The one BackupModel behind the singleton `BackupModel` of the QML module
// Halvorn.Model (ModelFace, model_face.h). The model library knows nothing of
// QML. A main (or a test) hands over the instance before it builds a view,
// and every QML engine made afterwards shows that instance. C++ keeps owning
// it: the instance must outlive every engine that uses it.
#pragma once

class BackupModel;

struct BackupModelSingleton {
  // The model the views use from now on; null before any is handed over.
  static void setInstance(BackupModel* model);
  static BackupModel* instance();
};
