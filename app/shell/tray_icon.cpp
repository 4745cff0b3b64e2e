#include "tray_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QQuickWindow>
#include <cmath>

#include "fonts.h"
#include "symbols.h"
#include "vault_mark.h"

namespace TrayIcon {

namespace {

// The symbol of `icon` in white, centred in the image: the mark scaled into
// the plate, or the glyph of its symbol.
void drawSymbol(QPainter& painter, StatusIcon icon, double ratio) {
  if (icon == StatusIcon::mark) {
    // The mark's mask reaches from about (1.8, 1.8) to (17.2, 15.2) of its
    // 18-point square; four fifths of it sit centred on the plate.
    QImage mark = VaultMark::menuBarImage(ratio);
    QPainter tint(&mark);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(QRectF(0, 0, 18, 18), Qt::white);
    tint.end();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(9 - 0.8 * 9.5, 9 - 0.8 * 8.5);
    painter.scale(0.8, 0.8);
    painter.drawImage(QRectF(0, 0, 18, 18), mark);
    painter.restore();
    return;
  }
  // The filled form where there is one: at tray size a white shape with
  // its detail cut out reads better than white strokes.
  const QString symbol = statusIconSymbol(icon);
  auto glyph = Symbols::glyph(symbol + QStringLiteral(".fill"));
  if (!glyph) glyph = Symbols::glyph(symbol);
  if (!glyph) return;
  painter.setFont(Fonts::symbol(glyph->family, 12));
  painter.setPen(Qt::white);
  const char32_t c = glyph->codepoint;
  painter.drawText(QRectF(0, 0, 18, 18), Qt::AlignCenter, QString::fromUcs4(&c, 1));
}

}  // namespace

QColor plateColour(StatusIcon icon) {
  // Relative luminances near 0.19, the middle (by contrast) between a
  // 0x202020 and a 0xF0F0F0 tray: about 3.7:1 against either, and 4.4:1 for
  // the white symbol on the plate.
  return icon == StatusIcon::warning ? QColor(0xA8, 0x6A, 0x00) : QColor(0x43, 0x87, 0x6A);
}

QImage image(StatusIcon icon, double devicePixelRatio) {
  const int pixels = static_cast<int>(std::ceil(18 * devicePixelRatio));
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(devicePixelRatio);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(plateColour(icon));
  painter.drawRoundedRect(QRectF(1, 1, 16, 16), 4, 4);
  drawSymbol(painter, icon, devicePixelRatio);
  return image;
}

QIcon icon(StatusIcon icon) {
  QIcon result;
  for (const double ratio : {1.0, 2.0}) result.addPixmap(QPixmap::fromImage(image(icon, ratio)));
  return result;
}

}  // namespace TrayIcon

TrayIconView::TrayIconView(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setImplicitSize(18, 18);
}

void TrayIconView::setIcon(const QString& icon) {
  if (icon == icon_) return;
  icon_ = icon;
  emit iconChanged();
  update();
}

void TrayIconView::paint(QPainter* painter) {
  StatusIcon icon = StatusIcon::mark;
  if (icon_ == QLatin1String("syncing"))
    icon = StatusIcon::syncing;
  else if (icon_ == QLatin1String("warning"))
    icon = StatusIcon::warning;
  const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  painter->drawImage(QRectF(0, 0, 18, 18), TrayIcon::image(icon, ratio));
}
