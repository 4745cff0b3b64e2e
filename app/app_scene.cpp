#include "app_scene.h"

#include "backup_model_singleton.h"
#include "scene_actions.h"
#include "status_tray.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

AppScene::AppScene(BackupModel* model, bool withTray, QObject* parent)
    : QObject(parent), engine_(std::make_unique<QQmlApplicationEngine>()) {
  BackupModelSingleton::setInstance(model);
  // Qt 6.4 does not look for the app's modules in the resources by itself.
  engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine_->load(QUrl(QStringLiteral("qrc:/qt/qml/Halvorn/Shell/Main.qml")));
  if (engine_->rootObjects().isEmpty()) return;
  window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().constFirst());

  // The main window is only hidden when closed, so opening it again shows it
  // as it was.
  SceneActions::setOpenWindow([this](const QString& id) {
    if (id != QLatin1String("dashboard") || !window_) return;
    window_->show();
    window_->raise();
    window_->requestActivate();
  });
  SceneActions::setQuit([] { QCoreApplication::quit(); });

  if (!withTray) return;
  connect(
      window_, &QQuickWindow::frameSwapped, this,
      [this, model] {
        if (StatusTray::available()) tray_ = std::make_unique<StatusTray>(model, engine_.get());
        emit trayDecided();
      },
      static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

AppScene::~AppScene() {
  SceneActions::setOpenWindow({});
  SceneActions::setQuit({});
  tray_.reset();
}
