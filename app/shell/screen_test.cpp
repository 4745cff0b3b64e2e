#include "screen.h"
#include "symbols.h"

#include <QSet>
#include <QtTest>

class ScreenTest : public QObject {
  Q_OBJECT
 private slots:
  // Every section is known by its raw value, hashes as it, is drawn with a
  // symbol the table holds, and has its own title and key: its place plus one.
  void sectionsRoundTrip() {
    const auto& all = Screens::allCases();
    QSet<QString> ids, titles;
    for (std::size_t i = 0; i < all.size(); ++i) {
      const Screen s = all[i];
      const QString id = Screens::id(s);
      QCOMPARE(Screens::fromRawValue(id), s);
      QCOMPARE(qHash(s, 7), qHash(id, 7));
      QVERIFY2(Symbols::glyph(Screens::symbol(s)), qPrintable(Screens::symbol(s)));
      QVERIFY2(!Screens::title(s).isEmpty(), qPrintable(id));
      QCOMPARE(Screens::key(s), QString::number(i + 1));
      ids.insert(id);
      titles.insert(Screens::title(s));
    }
    QCOMPARE(ids.size(), qsizetype(all.size()));
    QCOMPARE(titles.size(), qsizetype(all.size()));
    QCOMPARE(all.front(), Screen::overview);
  }

  void rawValuesAreExact() {
    QCOMPARE(Screens::fromRawValue("Overview"), std::nullopt);
    QCOMPARE(Screens::fromRawValue(" overview"), std::nullopt);
    QCOMPARE(Screens::fromRawValue(""), std::nullopt);
  }
};

QTEST_APPLESS_MAIN(ScreenTest)
#include "screen_test.moc"
