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
class TrayHost;

class AppScene : public QObject {
  Q_OBJECT
 public:
  // Loads the main window for `model`, which must outlive the scene; the
  // views get it as the BackupModel singleton of Halvorn.Model. The rest of
  // the model's start-up (BackupModel::startWatching) and the watch for the
  // desktop's tray come once the window has shown its first frame, so
  // neither the drive query nor asking for the tray delays the window. The
  // status icon is made when a tray is there, then or later.
  // `withTray` false leaves the status icon out even where the desktop has
  // a tray.
  explicit AppScene(BackupModel* model, bool withTray = true, QObject* parent = nullptr);
  ~AppScene() override;

  // The main window; null when the views could not be loaded.
  QQuickWindow* window() const { return window_; }
  // Whether the status icon is in a tray now, to come back through once the
  // window is closed.
  bool iconShown() const;

 private:
  // Watches for the desktop's tray and makes the icon once one is there.
  void watchTray(BackupModel* model);

  std::unique_ptr<QQmlApplicationEngine> engine_;
  QQuickWindow* window_ = nullptr;
  std::unique_ptr<TrayHost> host_;
  std::unique_ptr<StatusTray> tray_;
};
