#include "app_main.h"

#include "app_scene.h"
#include "backup_model.h"
#include "scene_actions.h"
#include "single_instance.h"

#include <QApplication>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Halvorn_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_KitPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_ScreensPlugin)

int runApp(int argc, char** argv,
           const std::function<AppPlatform(const QStringList&)>& makePlatform) {
  // Outside macOS the windows are drawn by Qt Quick's software renderer.
  // They are small and mostly still, and it repaints only what changed; it
  // loads no graphics driver and compiles no shaders, where OpenGL (above all
  // on a software rasteriser such as Mesa's llvmpipe, on machines without a
  // GPU) takes longer to the first frame than the whole window takes to
  // build, and holds more memory than the rest of the app. It is also the
  // renderer halvorn-shots draws with. macOS keeps Metal. QT_QUICK_BACKEND
  // or QSG_RHI_BACKEND set by the user still decides.
#ifndef Q_OS_MACOS
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND") &&
      !qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
#endif
  // Drawn through a graphics API, the window draws on the main thread: a
  // render thread holds its own copy of every font and its own heap, and the
  // views have no animation that a busy main thread would hold up.
  // QSG_RENDER_LOOP set by the user still decides.
  if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP")) qputenv("QSG_RENDER_LOOP", "basic");
  // The texture atlas that small images share (the spinner's ring while a
  // run is followed) is otherwise sized to the window: 8 MB for a few icons.
  for (const char* side : {"QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT"})
    if (!qEnvironmentVariableIsSet(side)) qputenv(side, "512");
  // On a software rasteriser each frame of this small window costs less CPU
  // drawn by the thread that asks for it than split over a thread per core,
  // which every frame wakes; a GPU driver ignores the variable.
  if (!qEnvironmentVariableIsSet("LP_NUM_THREADS")) qputenv("LP_NUM_THREADS", "0");
  QApplication app(argc, argv);
  QApplication::setApplicationName("Halvorn Backup");
  // The one model, created before the views and living until the process
  // ends; the scene hands it to the views. It reads the state folder for
  // the first frame; the scene starts the rest once that frame is shown.
  auto* model = new BackupModel(makePlatform(QCoreApplication::arguments()),
                                BackupModel::StartUp::stateOnly, &app);

  // One app per user and state folder: a second start hands its request to
  // the app that runs, which brings its window to the front, and ends.
  SingleInstance instance(model->state());
  switch (instance.claim()) {
    case SingleInstance::Claim::first:
      break;
    case SingleInstance::Claim::handedOver:
      return 0;
    case SingleInstance::Claim::unanswered:
      std::fprintf(
          stderr, "Halvorn Backup is already running for this state folder but does not answer.\n");
      return 1;
  }

  AppScene scene(model);
  if (!scene.window()) return 1;
  QObject::connect(&instance, &SingleInstance::openRequested, &scene,
                   [] { SceneActions().openWindow(QStringLiteral("dashboard")); });
  // Closing the window keeps the app running only while its status icon is
  // in a tray to come back through, as it is at that moment (a tray may come
  // after the app, or go). Else the app ends: a run goes on in its engine,
  // and the next start follows it.
  QApplication::setQuitOnLastWindowClosed(false);
  // Closing is the one way the window is hidden.
  QObject::connect(scene.window(), &QWindow::visibleChanged, &app, [&scene](bool visible) {
    if (!visible && !scene.iconShown()) QCoreApplication::quit();
  });
  return app.exec();
}
