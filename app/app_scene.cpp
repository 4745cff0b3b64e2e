#include "app_scene.h"

#include "backup_model.h"
#include "backup_model_singleton.h"
#include "scene_actions.h"
#include "status_tray.h"
#include "tray_host.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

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

  // The first frame waits for nothing the window does not show: the model's
  // timer, volume observers and drive query and the status icon come after
  // it. A window that is never drawn (not exposed) does not hold the model
  // back for long.
  constexpr auto once =
      static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection);
  connect(window_, &QQuickWindow::frameSwapped, model, &BackupModel::startWatching, once);
  QTimer::singleShot(2000, model, &BackupModel::startWatching);
  if (!withTray) return;
  connect(
      window_, &QQuickWindow::frameSwapped, this, [this, model] { watchTray(model); }, once);
}

void AppScene::watchTray(BackupModel* model) {
  host_ = std::make_unique<TrayHost>();
  const auto showIcon = [this, model] {
    if (tray_ || !(host_->hasXEmbedTray() || host_->hasStatusNotifierHost())) return;
    tray_ = std::make_unique<StatusTray>(model, engine_.get(), host_.get());
  };
  connect(host_.get(), &TrayHost::changed, this, showIcon);
  showIcon();
}

bool AppScene::iconShown() const {
  return tray_ && tray_->isShown();
}

AppScene::~AppScene() {
  SceneActions::setOpenWindow({});
  SceneActions::setQuit({});
  tray_.reset();
  host_.reset();
}
