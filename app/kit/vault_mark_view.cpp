/*
 * Two painted items draw the mark; their setters ignore an equal value, else store it, signal and
 * schedule a repaint that reads the stored state.
 */
#include "vault_mark_view.h"

#include "vault_mark.h"

#include <QPainter>
#include <QQuickWindow>

VaultMarkView::VaultMarkView(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setImplicitSize(size_, size_);
  // paint() scales by width(), which a layout can set apart from `size`, so a width change must
  // ask for a repaint itself.
  connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
}

void VaultMarkView::setSize(double size) {
  if (size == size_) return;
  size_ = size;
  setImplicitSize(size, size);
  emit sizeChanged();
  update();
}

void VaultMarkView::paint(QPainter* painter) {
  VaultMark::drawFull(*painter, width());
}

MenuBarMarkView::MenuBarMarkView(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setImplicitSize(18, 18);
}

void MenuBarMarkView::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  emit colorChanged();
  update();
}

void MenuBarMarkView::paint(QPainter* painter) {
  // The same image the tray gets, tinted through its alpha.
  QImage image = VaultMark::menuBarImage(window() ? window()->effectiveDevicePixelRatio() : 1.0);
  QPainter tint(&image);
  tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
  tint.fillRect(QRectF(0, 0, 18, 18), color_);
  // Painting on the image has to end before the image is read as the source of the next draw.
  tint.end();
  painter->drawImage(QRectF(0, 0, 18, 18), image);
}
