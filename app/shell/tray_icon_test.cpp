// The tray's pictures read on a light and on a dark tray: every state, at 1x
// and 2x, laid on 0xF0F0F0 and on 0x202020, has an outline that contrasts
// 3:1 or more with the tray, and a white symbol drawn on its plate that
// contrasts as much with it.
#include "testing/contrast.h"
#include "tray_icon.h"

#include <QPainter>
#include <QtTest>
#include <cmath>

class TrayIconTest : public QObject {
  Q_OBJECT

 private slots:
  void readsOnLightAndDarkTrays_data() {
    QTest::addColumn<int>("icon");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QColor>("tray");
    const std::pair<const char*, StatusIcon> icons[] = {{"mark", StatusIcon::mark},
                                                        {"syncing", StatusIcon::syncing},
                                                        {"warning", StatusIcon::warning}};
    for (const auto& [name, icon] : icons)
      for (const double ratio : {1.0, 2.0})
        for (const QRgb tray : {0xF0F0F0u, 0x202020u})
          QTest::addRow("%s@%gx on %06X", name, ratio, tray)
              << int(icon) << ratio << QColor::fromRgb(tray);
  }
  void readsOnLightAndDarkTrays() {
    QFETCH(int, icon);
    QFETCH(double, ratio);
    QFETCH(QColor, tray);
    QImage picture =
        TrayIcon::image(StatusIcon(icon), ratio).convertToFormat(QImage::Format_ARGB32);
    picture.setDevicePixelRatio(1);  // compared pixel for pixel
    QImage laid(picture.size(), QImage::Format_ARGB32);
    laid.fill(tray);
    QPainter(&laid).drawImage(0, 0, picture);

    // The outline: the solid pixels beside a pixel that is not solid (or
    // the image's edge). Each keeps the tray's contrast.
    const auto solid = [&](int x, int y) {
      return x >= 0 && y >= 0 && x < picture.width() && y < picture.height() &&
             qAlpha(picture.pixel(x, y)) >= 250;
    };
    const QColor plate = TrayIcon::plateColour(StatusIcon(icon));
    int outline = 0, symbol = 0;
    double weakest = 21;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        if (!solid(x, y)) continue;
        const QColor shown = laid.pixelColor(x, y);
        if (Contrast::ratio(shown, plate) >= 2.0) ++symbol;
        if (solid(x - 1, y) && solid(x + 1, y) && solid(x, y - 1) && solid(x, y + 1)) continue;
        ++outline;
        weakest = qMin(weakest, Contrast::ratio(shown, tray));
      }
    }
    QVERIFY2(outline > 0, "the picture is empty");
    QVERIFY2(weakest >= 3.0,
             qPrintable(QString("the outline's contrast falls to %1:1").arg(weakest, 0, 'f', 2)));
    // The symbol is drawn, in a colour that stands out from its plate.
    QVERIFY2(symbol >= 20 * ratio * ratio,
             qPrintable(QString("%1 pixels of the symbol").arg(symbol)));
    QVERIFY(Contrast::ratio(Qt::white, plate) >= 3.0);
  }
};

QTEST_MAIN(TrayIconTest)
#include "tray_icon_test.moc"
