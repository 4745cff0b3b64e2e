#include "sections.h"
#include "symbols.h"

#include <QSet>
#include <QtTest>

class SectionsTest : public QObject {
  Q_OBJECT
 private slots:
  // Every section is known by its raw value, hashes as it, is drawn with a
  // symbol the table holds, and has its own title and key: its place plus one.
  // QML gets the same rows, in the same order.
  void sectionsRoundTrip() {
    const auto& all = Sections::allCases();
    const QList<SectionEntry> entries = Sections().all();
    QCOMPARE(entries.size(), qsizetype(all.size()));
    QSet<QString> ids, titles;
    for (std::size_t i = 0; i < all.size(); ++i) {
      const Section s = all[i];
      const QString id = Sections::id(s);
      QCOMPARE(Sections::fromRawValue(id), s);
      QVERIFY(Sections().isSection(id));
      QCOMPARE(qHash(s, 7), qHash(id, 7));
      QVERIFY2(Symbols::glyph(Sections::symbol(s)), qPrintable(Sections::symbol(s)));
      QVERIFY2(!Sections::title(s).isEmpty(), qPrintable(id));
      QCOMPARE(Sections::key(s), QString::number(i + 1));
      QCOMPARE(entries[qsizetype(i)], (SectionEntry{id, Sections::title(s), Sections::symbol(s),
                                                    Sections::key(s), s == Section::settings}));
      ids.insert(id);
      titles.insert(Sections::title(s));
    }
    QCOMPARE(ids.size(), qsizetype(all.size()));
    QCOMPARE(titles.size(), qsizetype(all.size()));
    QCOMPARE(all.front(), Section::overview);
    QCOMPARE(Sections().first(), QStringLiteral("overview"));
  }

  void rawValuesAreExact() {
    for (const char* raw : {"Overview", " overview", ""}) {
      QCOMPARE(Sections::fromRawValue(raw), std::nullopt);
      QVERIFY(!Sections().isSection(raw));
    }
  }
};

QTEST_APPLESS_MAIN(SectionsTest)
#include "sections_test.moc"
