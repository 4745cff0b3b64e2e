// The app's scene around the one model: the main window "dashboard" with its
// command menu, the status icon and its panel where the desktop has a tray,
// and the handlers the views call to open the window and to quit. Destroying
// the scene closes its windows and nothing else: engine runs that the model
// started go on to their end.
#pragma once

#include <QObject>
#include <memory>

class BackupModel;
class QQmlApplicationEngine;
class QQuickWindow;
class StatusTray;

class AppScene : public QObject {
  Q_OBJECT
 public:
  // Loads the main window for `model`, which must outlive the scene; the
  // views get it as the BackupModel singleton of Halvorn.Model. The rest of
  // the model's start-up (BackupModel::startWatching) and the status icon
  // come once the window has shown its first frame, so neither the drive
  // query nor asking the desktop for its tray delays the window;
  // trayDecided() follows the icon.
  // `withTray` false leaves the status icon out even where the desktop has
  // a tray (trayDecided() is then never emitted).
  explicit AppScene(BackupModel* model, bool withTray = true, QObject* parent = nullptr);
  ~AppScene() override;

  // The main window; null when the views could not be loaded.
  QQuickWindow* window() const { return window_; }
  // Whether the status icon is shown (closing the window then keeps the app).
  bool hasTray() const { return tray_ != nullptr; }

 signals:
  // The status icon has been shown, or the desktop has no tray.
  void trayDecided();

 private:
  std::unique_ptr<QQmlApplicationEngine> engine_;
  QQuickWindow* window_ = nullptr;
  std::unique_ptr<StatusTray> tray_;
};
