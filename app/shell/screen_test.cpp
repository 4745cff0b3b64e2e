#include "screen.h"
#include "symbols.h"

#include <QtTest>

class ScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void sectionsInOrder() {
    struct Row { const char* id; const char* title; const char* symbol; const char* key; };
    const Row expected[] = {
        {"overview", "Overview", "shield.lefthalf.filled", "1"},
        {"points", "Recovery Points", "clock.arrow.circlepath", "2"},
        {"sources", "Sources", "folder", "3"},
        {"drives", "Destination Drives", "externaldrive", "4"},
        {"activity", "Activity", "list.bullet", "5"},
        {"settings", "Settings", "gearshape", "6"},
    };
    const auto& all = Screens::allCases();
    QCOMPARE(all.size(), std::size(expected));
    for (std::size_t i = 0; i < all.size(); ++i) {
      QCOMPARE(Screens::id(all[i]), QString(expected[i].id));
      QCOMPARE(Screens::title(all[i]), QString(expected[i].title));
      QCOMPARE(Screens::symbol(all[i]), QString(expected[i].symbol));
      QCOMPARE(Screens::key(all[i]), QString(expected[i].key));
      QCOMPARE(Screens::fromRawValue(expected[i].id), all[i]);
      QCOMPARE(qHash(all[i], 7), qHash(QString(expected[i].id), 7));
      QVERIFY2(Symbols::glyph(Screens::symbol(all[i])), expected[i].symbol);
    }
  }

  void rawValuesAreExact() {
    QCOMPARE(Screens::fromRawValue("Overview"), std::nullopt);
    QCOMPARE(Screens::fromRawValue(" overview"), std::nullopt);
    QCOMPARE(Screens::fromRawValue(""), std::nullopt);
  }
};

QTEST_APPLESS_MAIN(ScreenTest)
#include "screen_test.moc"
