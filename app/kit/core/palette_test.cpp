#include "palette.h"

#include <QtTest>

class PaletteTest : public QObject {
  Q_OBJECT
 private slots:
  void pairsInOrder() {
    struct Row { const char* name; QRgb light; QRgb dark; };
    const Row expected[] = {
        {"window", 0xFBFAF7, 0x1D211E}, {"side", 0xF1EFE8, 0x232824},
        {"text", 0x26302A, 0xEBEEE9},   {"muted", 0x6B736C, 0xA0A89F},
        {"line", 0xE5E2D8, 0x323832},   {"card", 0xFFFFFF, 0x262B27},
        {"field", 0xF6F5F0, 0x1D211E},  {"accent", 0x3F7D63, 0x6FB592},
        {"onAccent", 0xFFFFFF, 0x0F1A14}, {"safe", 0xE4F0E8, 0x203329},
        {"onSafe", 0x245C44, 0xB7E6CD}, {"warn", 0xFBEFD9, 0x3A2F1A},
        {"onWarn", 0x8A5A00, 0xF0C77A}, {"ok", 0x2F8A5C, 0x6FCF9A},
        {"bad", 0xB5452F, 0xF08A72},
    };
    const auto& entries = paletteEntries();
    QCOMPARE(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      QCOMPARE(QString(entries[i].name), QString(expected[i].name));
      QCOMPARE(static_cast<std::size_t>(entries[i].role), i);
      QCOMPARE(paletteColour(entries[i].role, false), QColor::fromRgb(0xFF000000u | expected[i].light));
      QCOMPARE(paletteColour(entries[i].role, true), QColor::fromRgb(0xFF000000u | expected[i].dark));
      QCOMPARE(paletteColour(entries[i].role, true).alpha(), 255);
    }
  }

  void appearanceFromPlatformPalette() {
    QVERIFY(paletteLooksDark(QColor(0x1D, 0x21, 0x1E), Qt::white));
    QVERIFY(!paletteLooksDark(QColor(0xEF, 0xEF, 0xEF), Qt::black));
  }
};

QTEST_APPLESS_MAIN(PaletteTest)
#include "palette_test.moc"
