#include "status_tray.h"

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QMenu>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>

#include "backup_model.h"
#include "overview_inputs.h"
#include "shell_state.h"
#include "tray_host.h"
#include "tray_icon.h"

StatusTray::StatusTray(BackupModel* model, QQmlEngine* engine, TrayHost* host, QObject* parent)
    : QObject(parent),
      model_(model),
      engine_(engine),
      host_(host),
      state_(new ShellState(model, this)),
      // Qt makes its first icon a StatusNotifier item when the watcher has
      // a host, and keeps to that kind.
      statusNotifier_(host->qtFindsStatusNotifierHost()),
      icon_(new QSystemTrayIcon(this)),
      menu_(std::make_unique<QMenu>()) {
  connect(state_, &ShellState::changed, this, &StatusTray::update);
  connect(&model_->defaults(), &UserDefaults::changed, this, &StatusTray::update);
  // A click opens the panel; a right-click shows the menu, which Qt or the
  // host opens by itself.
  connect(icon_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) togglePanel();
          });
  // A watcher that starts again knows no item: the icon registers anew.
  connect(host_, &TrayHost::watcherStarted, this, [this] {
    if (!statusNotifier_) return;
    icon_->hide();
    icon_->show();
  });
  icon_->setContextMenu(menu_.get());
  update();
  icon_->show();
}

StatusTray::~StatusTray() {
  delete panel_;
  // The icon lets go of its menu before the menu goes.
  delete icon_;
}

bool StatusTray::isShown() const {
  return statusNotifier_ ? host_->hasStatusNotifierHost() : host_->hasXEmbedTray();
}

void StatusTray::update() {
  const PanelContent panel = state_->panel();
  const QString tip =
      panel.detail.isEmpty() ? panel.title : panel.title + QLatin1Char('\n') + panel.detail;
  if (icon_->toolTip() != tip) icon_->setToolTip(tip);
  if (panel.rows != menuRows_) {
    menuRows_ = panel.rows;
    updateMenu();
  }
  const StatusIcon icon = statusIcon(model_->isRunning(), overviewState(*model_).isAttention());
  if (shown_ == icon) return;
  shown_ = icon;
  icon_->setIcon(TrayIcon::icon(icon));
}

void StatusTray::updateMenu() {
  menu_->clear();
  for (const PanelChoice& row : std::as_const(menuRows_)) {
    if (row.divider) menu_->addSeparator();
    // The titles are plain text: "&" in a drive's name stays an "&".
    QAction* action =
        menu_->addAction(QString(row.title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    action->setEnabled(row.enabled);
    QFont font = action->font();
    font.setBold(row.bold);
    action->setFont(font);
    connect(action, &QAction::triggered, this,
            [this, action = row.action, uuid = row.uuid] { state_->act(action, uuid); });
  }
}

void StatusTray::togglePanel() {
  if (!panel_) {
    QQmlComponent component(engine_,
                            QUrl(QStringLiteral("qrc:/qt/qml/Halvorn/Shell/PanelWindow.qml")));
    panel_ = qobject_cast<QQuickWindow*>(component.create());
    if (!panel_) {
      qWarning().noquote() << component.errorString();
      return;
    }
  }
  if (panel_->isVisible()) {
    panel_->hide();
    return;
  }
  // The click that took the focus from the open panel closes it; it does not
  // open it again.
  if (QDateTime::currentMSecsSinceEpoch() - panel_->property("hiddenAt").toDouble() < 300) return;
  // Beside the icon, kept on its screen; at the pointer when the tray does
  // not tell where the icon is.
  const QRect at = icon_->geometry();
  const QPoint anchor = at.isValid() ? at.bottomLeft() : QCursor::pos();
  QScreen* screen = QGuiApplication::screenAt(anchor);
  QRect bounds = screen ? screen->availableGeometry() : QRect(anchor, QSize(1, 1));
  QPoint position(anchor.x(), anchor.y());
  if (position.y() + panel_->height() > bounds.bottom())
    position.setY((at.isValid() ? at.top() : anchor.y()) - panel_->height());
  position.setX(qBound(bounds.left(), position.x(), bounds.right() - panel_->width()));
  position.setY(qBound(bounds.top(), position.y(), bounds.bottom() - panel_->height()));
  panel_->setPosition(position);
  panel_->show();
  panel_->raise();
  panel_->requestActivate();
}
