#include "status_tray.h"

#include "backup_model.h"
#include "fonts.h"
#include "overview_inputs.h"
#include "symbols.h"
#include "vault_mark.h"

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>

namespace {

// Tray icons are not tinted by the desktop as a menu bar tints a template
// image, so each is drawn in the desktop's text colour.
QIcon iconImage(StatusIcon icon) {
  const QColor colour = QGuiApplication::palette().color(QPalette::WindowText);
  QIcon result;
  for (const double ratio : {1.0, 2.0}) {
    QImage image;
    if (icon == StatusIcon::mark) {
      image = VaultMark::menuBarImage(ratio);
    } else {
      image = QImage(int(18 * ratio), int(18 * ratio), QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      image.setDevicePixelRatio(ratio);
      const auto glyph = Symbols::glyph(statusIconSymbol(icon));
      QPainter painter(&image);
      if (glyph) {
        painter.setFont(Fonts::symbol(glyph->family, 15));
        painter.setPen(Qt::black);
        const char32_t c = glyph->codepoint;
        painter.drawText(QRectF(0, 0, 18, 18), Qt::AlignCenter, QString::fromUcs4(&c, 1));
      }
    }
    QPainter tint(&image);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(QRectF(0, 0, 18, 18), colour);
    tint.end();
    result.addPixmap(QPixmap::fromImage(image));
  }
  return result;
}

}  // namespace

StatusTray::StatusTray(BackupModel* model, QQmlEngine* engine, QObject* parent)
    : QObject(parent), model_(model), engine_(engine), icon_(new QSystemTrayIcon(this)) {
  icon_->setToolTip(QStringLiteral("Halvorn Backup"));
  connect(model_, &BackupModel::contentChanged, this, &StatusTray::update);
  connect(&model_->defaults(), &UserDefaults::changed, this, &StatusTray::update);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) togglePanel();
  });
  update();
  icon_->show();
}

StatusTray::~StatusTray() { delete panel_; }

bool StatusTray::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void StatusTray::update() {
  const StatusIcon icon = statusIcon(model_->isRunning(), overviewState(*model_).isAttention());
  if (shown_ == icon) return;
  shown_ = icon;
  icon_->setIcon(iconImage(icon));
}

void StatusTray::togglePanel() {
  if (!panel_) {
    QQmlComponent component(engine_, QUrl(QStringLiteral("qrc:/qt/qml/Halvorn/Shell/PanelWindow.qml")));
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
  if (position.y() + panel_->height() > bounds.bottom()) position.setY((at.isValid() ? at.top() : anchor.y()) - panel_->height());
  position.setX(qBound(bounds.left(), position.x(), bounds.right() - panel_->width()));
  position.setY(qBound(bounds.top(), position.y(), bounds.bottom() - panel_->height()));
  panel_->setPosition(position);
  panel_->show();
  panel_->raise();
  panel_->requestActivate();
}
