// The app's status icon in the desktop's system tray, where there is one:
// the icon follows the model (circling arrows while anything runs, a
// warning triangle while the overall state needs the user, else the mark),
// and a click opens the menu-bar panel as a small window beside it.
#pragma once

#include "scene_rules.h"

#include <QObject>
#include <QPointer>
#include <optional>

class BackupModel;
class QQmlEngine;
class QQuickWindow;
class QSystemTrayIcon;

class StatusTray : public QObject {
  Q_OBJECT
 public:
  // Shows the icon; the panel is made from `engine` when first asked for.
  StatusTray(BackupModel* model, QQmlEngine* engine, QObject* parent = nullptr);
  ~StatusTray() override;

  // Whether the desktop has a tray to show the icon in.
  static bool available();

 private:
  void update();
  void togglePanel();

  BackupModel* model_;
  QQmlEngine* engine_;
  QSystemTrayIcon* icon_;
  QPointer<QQuickWindow> panel_;
  std::optional<StatusIcon> shown_;
};
