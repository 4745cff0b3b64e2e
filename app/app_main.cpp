#include "app_main.h"

#include "backup_model.h"
#include "scene_actions.h"
#include "status_tray.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqml.h>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Halvorn_KitPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_ScreensPlugin)

int runApp(int argc, char** argv,
           const std::function<AppPlatform(const QStringList&)>& makePlatform) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Halvorn Backup");
  // The one model, created before the views and living until the process
  // ends; the views reach it as the singleton BackupModel of Halvorn.Model.
  auto* model = new BackupModel(makePlatform(QCoreApplication::arguments()), &app);
  qmlRegisterSingletonInstance("Halvorn.Model", 1, 0, "BackupModel", model);

  QQmlApplicationEngine engine;
  // Qt 6.4 does not look for the app's modules in the resources by itself.
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                   [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Halvorn/Shell/Main.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());

  // The main window "dashboard" is only hidden when closed, so opening it
  // again shows it as it was.
  SceneActions::setOpenWindow([window](const QString& id) {
    if (id != QLatin1String("dashboard") || !window) return;
    window->show();
    window->raise();
    window->requestActivate();
  });
  SceneActions::setQuit([] { QCoreApplication::quit(); });

  // With a status icon the app keeps running when its window is closed; a
  // desktop without a tray keeps the window as the way in, and closing it
  // ends the app.
  std::unique_ptr<StatusTray> tray;
  if (StatusTray::available()) tray = std::make_unique<StatusTray>(model, &engine);
  QApplication::setQuitOnLastWindowClosed(!tray);
  return app.exec();
}
