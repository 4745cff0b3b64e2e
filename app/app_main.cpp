#include "app_main.h"

#include "app_scene.h"
#include "backup_model.h"

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Halvorn_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_KitPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_ScreensPlugin)

int runApp(int argc, char** argv,
           const std::function<AppPlatform(const QStringList&)>& makePlatform) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Halvorn Backup");
  // The one model, created before the views and living until the process
  // ends; the scene hands it to the views. It reads the state folder for
  // the first frame; the scene starts the rest once that frame is shown.
  auto* model = new BackupModel(makePlatform(QCoreApplication::arguments()),
                                BackupModel::StartUp::stateOnly, &app);

  AppScene scene(model);
  if (!scene.window()) return 1;
  // With a status icon the app keeps running when its window is closed; a
  // desktop without a tray keeps the window as the way in, and closing it
  // ends the app.
  QObject::connect(&scene, &AppScene::trayDecided, &app,
                   [&scene] { QApplication::setQuitOnLastWindowClosed(!scene.hasTray()); });
  return app.exec();
}
