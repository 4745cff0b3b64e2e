/*
 * Paints the mark in two independent versions, each in its own fixed coordinate system: 128 units
 * for the full tile, 18 points for the monochrome one. Shapes are laid down back to front, so the
 * order of the drawing calls decides what covers what. Both drawing functions save and restore the
 * painter, leaving the caller's pen, brush and transform as they were.
 */
#include "vault_mark.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace VaultMark {

namespace {

// An arc around (cx, cy) from `from` to `to` degrees, angles measured from
// the positive x axis towards positive y (downwards on screen). Qt counts its
// angles the other way round, hence the signs.
QPainterPath arc(double cx, double cy, double r, double from, double to) {
  QPainterPath path;
  const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
  // Moves to the arc's start first; arcTo alone would join the path's origin to it with a straight
  // line. For -50 to 50 degrees Qt gets start 50 and sweep -100, which passes through the
  // right-hand side.
  path.arcMoveTo(box, -from);
  path.arcTo(box, -from, -(to - from));
  return path;
}

QPen roundPen(const QColor& colour, double width) {
  QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  return pen;
}

QPolygonF polygon(std::initializer_list<QPointF> points) {
  return QPolygonF(QList<QPointF>(points));
}

}  // namespace

void drawFull(QPainter& painter, double side) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Everything below is in 128ths of the side, pen widths included. At side 26 the 4-unit margin
  // becomes about 0.8.
  painter.scale(side / 128.0, side / 128.0);

  QLinearGradient tile(0, 0, 0, 128);
  tile.setColorAt(0, QColor(0x1F, 0x2A, 0x24));
  tile.setColorAt(1, QColor(0x0C, 0x11, 0x0E));
  painter.setPen(Qt::NoPen);
  painter.setBrush(tile);
  painter.drawRoundedRect(QRectF(4, 4, 120, 120), 28, 28);
  // Without this, the ring's drawEllipse would fill the dial with the tile gradient.
  painter.setBrush(Qt::NoBrush);

  // The wide glow covers radii 38.5 to 45.5. The ring, drawn later, covers 37.75 to 42.25 and
  // hides the glow's inner part.
  const QPainterPath glowArc = arc(64, 64, 42, -50, 50);
  QColor glow(0xFF, 0xCF, 0x6E);
  glow.setAlphaF(0.55);
  painter.strokePath(glowArc, roundPen(glow, 7));
  painter.strokePath(glowArc, roundPen(QColor(0xFF, 0xF0, 0xC4), 2.5));

  const QColor ring(0x8F, 0xD1, 0xAE);
  painter.setPen(QPen(ring, 4.5, Qt::SolidLine, Qt::FlatCap));
  painter.drawEllipse(QRectF(24, 24, 80, 80));

  QPainterPath ticks;
  for (int k = 0; k < 8; ++k) {
    // Angles run clockwise on screen, as y points down: k = 2 gives 90 degrees, a tick from (64,
    // 80) to (64, 89).
    const double theta = k * 45.0 * std::numbers::pi / 180.0;
    ticks.moveTo(64 + 16 * std::cos(theta), 64 + 16 * std::sin(theta));
    ticks.lineTo(64 + 25 * std::cos(theta), 64 + 25 * std::sin(theta));
  }
  painter.strokePath(ticks, roundPen(QColor(0xE9, 0xC4, 0x7A), 4));

  // A copy, so that the ring colour itself stays opaque.
  QColor inner = ring;
  inner.setAlphaF(0.6);
  painter.setPen(QPen(inner, 2.5, Qt::SolidLine, Qt::FlatCap));
  painter.drawEllipse(QRectF(51.5, 51.5, 25, 25));

  const QColor keyhole(0xFF, 0xE3, 0xA0);
  painter.setPen(Qt::NoPen);
  painter.setBrush(keyhole);
  painter.drawEllipse(QRectF(58.8, 54.8, 10.4, 10.4));
  // The shaft starts at y = 63, above the head's lower edge at 65.2, so the two overlap without a
  // gap.
  painter.drawPolygon(polygon({{61.4, 63}, {66.6, 63}, {68.5, 72}, {59.5, 72}}));
  painter.restore();
}

void drawMenuBar(QPainter& painter) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::black, 1.7));
  painter.drawEllipse(QRectF(2.6, 2.6, 11.8, 11.8));
  // The arc's inner edge is at radius 7.25 and the ring's outer edge at 6.75, which leaves half a
  // point clear between them.
  painter.strokePath(arc(8.5, 8.5, 8, -48, 48), QPen(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap));
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawEllipse(QRectF(7.1, 5.7, 2.8, 2.8));
  painter.drawPolygon(polygon({{7.8, 8}, {9.2, 8}, {9.8, 11.4}, {7.2, 11.4}}));
  painter.restore();
}

QImage menuBarImage(double devicePixelRatio) {
  // Rounds up so that a fractional ratio does not cut the mark: 18 * 1.25 = 22.5 gives 23 pixels.
  const int pixels = static_cast<int>(std::ceil(18 * devicePixelRatio));
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels, so it must be cleared before painting.
  image.fill(Qt::transparent);
  // Must be set before the painter is opened, so that drawMenuBar can work in points.
  image.setDevicePixelRatio(devicePixelRatio);
  QPainter painter(&image);
  drawMenuBar(painter);
  return image;
}

}  // namespace VaultMark
