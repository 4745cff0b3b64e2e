// The app's status icon in the desktop's tray: the icon follows the model
// (circling arrows while anything runs, a warning triangle while the overall
// state needs the user, else the mark), its tooltip says the overall state
// as the panel's header does, a click opens the menu-bar panel as a small
// window beside it, and its context menu (for hosts that show one on a
// right-click) holds the panel's rows, enabled as the panel enables them.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

#include "scene_rules.h"
#include "shell_values.h"

class BackupModel;
class QMenu;
class QQmlEngine;
class QQuickWindow;
class QSystemTrayIcon;
class ShellState;
class TrayHost;

class StatusTray : public QObject {
  Q_OBJECT
 public:
  // Shows the icon in the tray that `host` has now (it must have one); the
  // panel is made from `engine` when first asked for. `host` must outlive
  // the icon.
  StatusTray(BackupModel* model, QQmlEngine* engine, TrayHost* host, QObject* parent = nullptr);
  ~StatusTray() override;

  // Whether the icon is in a tray now: the tray of the kind it was made for
  // is there (Qt docks it again when an XEmbed tray comes back, and it
  // registers again with a StatusNotifier watcher that restarts).
  bool isShown() const;

 private:
  void update();
  void updateMenu();
  void togglePanel();

  BackupModel* model_;
  QQmlEngine* engine_;
  TrayHost* host_;
  ShellState* state_;
  // Whether Qt made the icon a StatusNotifier item (else an XEmbed icon).
  bool statusNotifier_ = false;
  QSystemTrayIcon* icon_;
  std::unique_ptr<QMenu> menu_;
  QList<PanelChoice> menuRows_;
  QPointer<QQuickWindow> panel_;
  std::optional<StatusIcon> shown_;
};
