// The status icon's pictures for the desktop's tray. A tray does not tint an
// icon as a menu bar tints a template image, and its colour is unknown (an
// XEmbed tray may say it, a StatusNotifier host never does; light and dark
// bars are both common). So each picture carries its own contrast: a
// rounded plate in a mid-tone that stands out 3:1 or more from any tray
// from 0x202020 to 0xF0F0F0, with the symbol in white on it.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QQuickPaintedItem>

#include "scene_rules.h"

namespace TrayIcon {

// The plate's colour for `icon`: green for the mark and the circling
// arrows, amber for the warning triangle.
QColor plateColour(StatusIcon icon);

// The 18 by 18 point picture of `icon` at the device pixel ratio, on a
// transparent background.
QImage image(StatusIcon icon, double devicePixelRatio);

// The icon for the tray: the picture at 1x and 2x.
QIcon icon(StatusIcon icon);

}  // namespace TrayIcon

// The tray's picture in QML, 18 by 18: `icon` is "mark", "syncing" or
// "warning".
class TrayIconView : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)
 public:
  explicit TrayIconView(QQuickItem* parent = nullptr);
  QString icon() const { return icon_; }
  void setIcon(const QString& icon);
  void paint(QPainter* painter) override;
 signals:
  void iconChanged();

 private:
  QString icon_ = QStringLiteral("mark");
};
