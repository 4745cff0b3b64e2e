/*
 * Builds the app's fonts, passing each size through one conversion ratio. At 96 dpi the ratio is
 * 72 ÷ 96 = 0.75, so 12 points become 9, which Qt draws 12 pixels high.
 */
#include "fonts.h"

#include <QGuiApplication>
#include <QScreen>

namespace Fonts {

namespace {

double pointsPerLogicalPixel() {
  // Worked out on the first call and kept, so the application object must exist by then, or the
  // platform's default dpi stays in force.
  static const double ratio = [] {
#ifdef Q_OS_MACOS
    double dpi = 72;
#else
    double dpi = 96;
#endif
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
        QGuiApplication::primaryScreen())
      dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    return 72.0 / dpi;
  }();
  return ratio;
}

}  // namespace

QString uiFamily() {
  return QStringLiteral("Quicksand");
}

double pointSize(double points) {
  return points * pointsPerLogicalPixel();
}

QFont ui(double points, int weight) {
  QFont font(uiFamily());
  font.setPointSizeF(pointSize(points));
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QFont symbol(const QString& family, double points) {
  QFont font(family);
  font.setPointSizeF(pointSize(points));
  // Without merging, a glyph this font lacks is not borrowed from another font.
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

}  // namespace Fonts
