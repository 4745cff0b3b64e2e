#include "vault_mark.h"

#include <QPainter>
#include <QtTest>
#include <cmath>

namespace {
QImage full(int side) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  VaultMark::drawFull(painter, side);
  return image;
}
}  // namespace

class VaultMarkTest : public QObject {
  Q_OBJECT
 private slots:
  void fullMarkGeometry() {
    const QImage mark = full(128);
    // The 4-unit margin stays clear, and so does the rounded corner (radius 28).
    QCOMPARE(qAlpha(mark.pixel(1, 64)), 0);
    QCOMPARE(qAlpha(mark.pixel(64, 126)), 0);
    QCOMPARE(qAlpha(mark.pixel(6, 6)), 0);
    QCOMPARE(qAlpha(mark.pixel(14, 14)), 255);
    // The tile darkens downwards (the gradient spans the canvas).
    QVERIFY(qGreen(mark.pixel(64, 8)) > qGreen(mark.pixel(64, 120)));
    // The arc's glow lies on the right, from -50 to +50 degrees, symmetric
    // about the centre line; just outside the dial ring only the glow draws.
    const auto glow = [&](double degrees) {
      const double r = degrees * M_PI / 180;
      return qRed(mark.pixel(int(64 + 44.5 * std::cos(r)), int(64 + 44.5 * std::sin(r))));
    };
    QVERIFY(glow(0) > 0x80);
    QVERIFY(glow(45) > 0x80);
    QVERIFY(glow(-45) > 0x80);
    QVERIFY(std::abs(glow(45) - glow(-45)) < 0x10);
    QVERIFY(glow(60) < 0x40);
    QVERIFY(glow(180) < 0x40);
    // The first tick runs from (80, 64) to (89, 64) in the tick colour.
    QCOMPARE(mark.pixelColor(85, 64), QColor(0xE9, 0xC4, 0x7A));
    // The keyhole head around (64, 60).
    QCOMPARE(mark.pixelColor(64, 60), QColor(0xFF, 0xE3, 0xA0));
  }

  void fullMarkScalesWithItsSize() {
    // At 26 points every unit is 26/128: the 4-unit margin is under a point.
    const QImage small = full(26);
    QVERIFY(qAlpha(small.pixel(0, 13)) < 64);
    QCOMPARE(qAlpha(small.pixel(3, 13)), 255);
    QCOMPARE(qAlpha(small.pixel(1, 1)), 0);
  }

  void menuBarImageIsABlackMask() {
    for (const double dpr : {1.0, 2.0, 3.0}) {
      const QImage image = VaultMark::menuBarImage(dpr);
      QCOMPARE(image.size(), QSize(int(18 * dpr), int(18 * dpr)));
      QCOMPARE(image.devicePixelRatio(), dpr);
      int opaque = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const QRgb p = image.pixel(x, y);
          QCOMPARE(qRed(p) | qGreen(p) | qBlue(p), 0);
          opaque += qAlpha(p) > 0;
        }
      QVERIFY(opaque > image.width() * image.height() / 10);
    }
  }

  void menuBarArcOnTheRightSymmetric() {
    const QImage image = VaultMark::menuBarImage(4);
    const int size = image.height();
    // Beyond the ring (x > 15.3 points) only the arc draws; it mirrors about y = 8.5.
    int arcPixels = 0;
    for (int y = 0; y <= 67; ++y)
      for (int x = int(15.6 * 4); x < size; ++x) {
        QVERIFY(std::abs(qAlpha(image.pixel(x, y)) - qAlpha(image.pixel(x, 67 - y))) <= 2);
        arcPixels += qAlpha(image.pixel(x, y)) > 0;
      }
    QVERIFY(arcPixels > 0);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < int(1.6 * 4); ++x) QCOMPARE(qAlpha(image.pixel(x, y)), 0);
  }
};

QTEST_MAIN(VaultMarkTest)
#include "vault_mark_test.moc"
