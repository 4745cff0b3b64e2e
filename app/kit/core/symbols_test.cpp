#include "fonts.h"
#include "symbols.h"

#include <QFontInfo>
#include <QRawFont>
#include <QtTest>

class SymbolsTest : public QObject {
  Q_OBJECT
 private slots:
  // Every name the views use must draw from the installed icon fonts, not
  // from a substitute face.
  void everyNameHasAGlyph() {
    QVERIFY(!Symbols::names().empty());
    for (const QString& name : Symbols::names()) {
      const auto glyph = Symbols::glyph(name);
      QVERIFY2(glyph, qPrintable(name));
      const QRawFont raw = QRawFont::fromFont(Fonts::symbol(glyph->family, 15));
      QVERIFY2(raw.isValid(), qPrintable(name));
      QCOMPARE(raw.familyName(), glyph->family);
      QVERIFY2(raw.supportsCharacter(glyph->codepoint), qPrintable(name));
    }
  }

  void unknownNameHasNone() { QVERIFY(!Symbols::glyph("Folder")); }

  void uiFontIsTheRoundedFace() {
    QCOMPARE(QRawFont::fromFont(Fonts::ui(13)).familyName(), Fonts::uiFamily());
    // One point is one logical pixel, whatever the screen's logical DPI.
    QCOMPARE(QFontInfo(Fonts::ui(13)).pixelSize(), 13);
  }
};

QTEST_MAIN(SymbolsTest)
#include "symbols_test.moc"
