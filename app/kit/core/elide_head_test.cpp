/*
 * Checks KitRules::elideHead against real font metrics, using KitRules::wrappedLines as the
 * measure of what fits. Expected texts are mostly not spelled out, since they depend on the
 * installed fonts; the tests instead check properties: a leading ellipsis, a true tail of the
 * input and a line count within the limit. Texts that need no cut, or cannot be measured, must
 * come back unchanged.
 */
#include "kit_rules.h"

#include <QFontMetricsF>
#include <QtTest>

class ElideHeadTest : public QObject {
  Q_OBJECT
 private slots:
  void keepsTheLongestTailThatFits() {
    QFont font;
    font.setPixelSize(13);
    const QString path = QStringLiteral(
        "~/Documents/Clients/Larkspan and Partners/Quarterly reports/2026/Fourth quarter/"
        "Drafts for review/Budget 2026 2026-12-16 1500");
    // The width follows the font, 24 capital Ms, so the path is too long for two lines whichever
    // face is installed.
    const double width = QFontMetricsF(font).horizontalAdvance(QStringLiteral("M")) * 24;
    const QString shown = KitRules::elideHead(path, font, width, 2);
    QVERIFY(shown.startsWith(QStringLiteral("\u2026")));
    // mid(1) takes off the ellipsis, which is a single UTF-16 unit; what remains must be the
    // unaltered end of the path.
    QVERIFY(path.endsWith(shown.mid(1)));
    QVERIFY(shown.endsWith(QStringLiteral("Budget 2026 2026-12-16 1500")));
    QVERIFY(KitRules::wrappedLines(shown, font, width) <= 2);
    // One character more of the head no longer fits.
    const QString longer = QStringLiteral("\u2026") + path.right(shown.size());
    // `shown` counts its ellipsis too, so right(shown.size()) is one unit longer than the tail
    // shown: 30 units shown mean a tail of 29, and 30 are tried here.
    QVERIFY(KitRules::wrappedLines(longer, font, width) > 2);
  }

  void edgeCases_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("whole");
    QTest::newRow("fits") << QStringLiteral("~/Documents 2026-12-16 1500") << 400.0 << 2 << true;
    QTest::newRow("empty") << QString() << 100.0 << 2 << true;
    QTest::newRow("no width yet") << QString(200, QLatin1Char('x')) << 0.0 << 2 << true;
    QTest::newRow("no lines") << QString(200, QLatin1Char('x')) << 100.0 << 0 << true;
    // With no word boundary to wrap at, the text has to break inside the word, and the cut can
    // fall at any letter.
    QTest::newRow("one unbroken word") << QString(400, QLatin1Char('x')) << 100.0 << 2 << false;
    QTest::newRow("one line") << QStringLiteral("/media/Office/Halvorn Backup/Restores/Photos")
                              << 120.0 << 1 << false;
  }
  void edgeCases() {
    QFETCH(QString, text);
    QFETCH(double, width);
    QFETCH(int, lines);
    QFETCH(bool, whole);
    QFont font;
    font.setPixelSize(13);
    const QString shown = KitRules::elideHead(text, font, width, lines);
    if (whole) {
      QCOMPARE(shown, text);
      return;
    }
    QVERIFY(shown.startsWith(QStringLiteral("\u2026")));
    QVERIFY(text.endsWith(shown.mid(1)));
    QVERIFY(KitRules::wrappedLines(shown, font, width) <= lines);
  }

  // The tail starts on a whole character: never on the second half of a
  // surrogate pair or on a combining mark.
  void neverCutsACharacter() {
    QFont font;
    font.setPixelSize(13);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\x81");  // outside the BMP
    const QString accented = QString::fromUtf8("e\xCC\x81");      // e + combining acute
    for (const QString& unit : {emoji, accented}) {
      const QString text = unit.repeated(300);
      // Slightly different widths move the point where the search stops, giving it more chances to
      // land inside a unit.
      for (const double width : {60.0, 61.0, 62.0, 63.0}) {
        const QString shown = KitRules::elideHead(text, font, width, 2);
        QVERIFY(shown.startsWith(QStringLiteral("\u2026")));
        // Both units are two UTF-16 units long, so an odd tail length would mean that one was
        // split.
        QCOMPARE((shown.size() - 1) % unit.size(), 0);
      }
    }
  }
};

// Font metrics need a GUI application object, which QTEST_MAIN creates.
QTEST_MAIN(ElideHeadTest)
#include "elide_head_test.moc"
